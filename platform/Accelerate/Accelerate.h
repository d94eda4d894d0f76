// Umbrella header of our Accelerate: the vImage operations the system uses, in plain C++.
#pragma once

#include <Accelerate/vImage_Conversion.h>
#include <Accelerate/vImage_Geometry.h>
#include <Accelerate/vImage_Types.h>
