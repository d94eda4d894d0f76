// The Memory Manager lives with the Carbon core services.
#pragma once

#include <CarbonCore/MacMemory.h>
