// Our stand-in for the CoreFoundation framework: the subset the system uses, on plain C++ and ICU.
#pragma once

#include "CFArray.h"
#include "CFBase.h"
#include "CFData.h"
#include "CFDictionary.h"
#include "CFError.h"
#include "CFFileDescriptor.h"
#include "CFNumber.h"
#include "CFRunLoop.h"
#include "CFString.h"
