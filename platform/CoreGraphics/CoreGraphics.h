// Our stand-in for Quartz 2D, drawn with cairo (and poppler for PDF pages).
#pragma once

#include "CGAffineTransform.h"
#include "CGBase.h"
#include "CGBitmapContext.h"
#include "CGColor.h"
#include "CGColorSpace.h"
#include "CGContext.h"
#include "CGDataProvider.h"
#include "CGFunction.h"
#include "CGGeometry.h"
#include "CGImage.h"
#include "CGPDFDocument.h"
#include "CGPDFPage.h"
#include "CGPath.h"
#include "CGShading.h"
#include "CGWindow.h"
#include "CGWindowLevel.h"
