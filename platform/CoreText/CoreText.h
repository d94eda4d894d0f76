// Our stand-in for Core Text: fonts and single lines, laid out with Pango and drawn with cairo.
#pragma once

#include "CTFont.h"
#include "CTLine.h"
