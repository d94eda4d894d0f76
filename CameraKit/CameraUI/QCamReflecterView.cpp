#include "QCamReflecterView.h"

bool import_QCamReflecterView() { return import_QCamReflecter(); }
