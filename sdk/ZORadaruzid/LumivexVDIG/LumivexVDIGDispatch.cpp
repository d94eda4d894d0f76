// The shared camera component's digitizer: the dispatch entry its Info.plist names.
#include "MY_LIL_DEVICE.h"

#include <ZORadaruzid/T_config_VDIG_device/T_VDIG_component.h>

extern "C" __attribute__((visibility("default"))) ComponentResult QVDIG_DATA_ComponentDispatch(
    ComponentParameters* params, Handle storage) {
  return T_VDIG_component<MY_LIL_DEVICE>::Dispatch(params, storage);
}
