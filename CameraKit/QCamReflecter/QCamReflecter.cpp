#include "QCamReflecter.h"

const char* const kCamGrabEndResourceName = "BRB OP";

bool import_QCamReflecter() { return true; }
