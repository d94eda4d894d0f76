/*
 * A function-local static, so concurrent first calls still construct just one object.
 */
#include "LumivexSharedCamera.h"

shared_vdig_bundle& LumivexSharedCamera() {
  static shared_vdig_bundle sComponent(CFSTR("Lumivex.VDIG.component"), "Lumivex.VDIG");
  return sComponent;
}
