// The Core Image stand-in: images as recipes rendered on the CPU, the filters the system uses, image units.
#pragma once

#include "CIContext.h"
#include "CIFilter.h"
#include "CIFormat.h"
#include "CIImage.h"
#include "CIPlugIn.h"
#include "CIVector.h"
