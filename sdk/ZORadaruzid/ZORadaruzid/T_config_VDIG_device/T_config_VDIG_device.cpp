#include "T_config_VDIG_device.h"
#include "T_VDIG_component.h"

// The device base and the digitizer dispatch are templates; this anchors their library.
bool import_T_config_VDIG_device() { return true; }
