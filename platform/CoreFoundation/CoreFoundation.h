// Our stand-in for the CoreFoundation framework: the subset the system uses, on plain C++ and ICU.
#pragma once

#include "CFArray.h"
#include "CFAttributedString.h"
#include "CFBag.h"
#include "CFBase.h"
#include "CFData.h"
#include "CFDate.h"
#include "CFDictionary.h"
#include "CFError.h"
#include "CFNumber.h"
#include "CFPropertyList.h"
#include "CFSet.h"
#include "CFString.h"
#include "CFTree.h"
#include "CFURL.h"
#include "CFXMLNode.h"
#include "CFXMLParser.h"
