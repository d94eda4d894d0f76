// Our stand-in for the QuickTime data types: Memory Manager handles, QuickDraw rectangles, PixMaps and
// offscreen worlds, fixed-point numbers and image descriptions. Plain memory; nothing is drawn here.
#pragma once

#include "FixMath.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"
