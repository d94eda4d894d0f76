#include "NSUIToolButton.h"

bool import_NSUIToolButton() { return true; }
