// Our stand-in for Core Text: fonts, single lines and frames of paragraphs, laid out with Pango and drawn
// with cairo.
#pragma once

#include "CTFont.h"
#include "CTFrame.h"
#include "CTLine.h"
#include "CTParagraphStyle.h"
