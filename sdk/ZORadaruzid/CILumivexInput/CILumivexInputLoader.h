// The Core Image unit's registration: the unit loads only into hosts that admit it.
#pragma once

#include <CoreImage/CoreImage.h>

class CILumivexInputLoader final : public CIPlugInRegistration {
public:
  BOOL load(void* host) override;
};
