// Our stand-in for the QuickTime data types: Memory Manager handles, QuickDraw rectangles, PixMaps and
// offscreen worlds, fixed-point numbers and image descriptions, and the Movie Toolbox, which plays local
// movie files (decoded with FFmpeg) into offscreen worlds.
#pragma once

#include "Components.h"
#include "DataReferences.h"
#include "FixMath.h"
#include "GraphicsImporter.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "Movies.h"
#include "VisualContext.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"
#include "QTAtoms.h"
#include "SequenceGrabber.h"
#include "VideoDigitizer.h"
