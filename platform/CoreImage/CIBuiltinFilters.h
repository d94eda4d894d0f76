// Inside of the Core Image stand-in: the filters built in, by name.
#pragma once

#include "CIFilter.h"

#include <vector>

namespace CI {

// An autoreleased filter of that name, or nil.
CIFilter* MakeBuiltinFilter(NSString* name);
std::vector<NSString*> BuiltinFilterNames();
// The attribute dictionary of a built-in name (kept for the program's life), or nil.
NSDictionary* BuiltinFilterAttributes(NSString* name);

}  // namespace CI
