// NSString(VersionComparandDoubleValue): a dotted version as one number, each component worth a hundred
// times the next ("10.6" is 1006, "10.6.8" is 100608).
#pragma once

#include <Foundation/Foundation.h>

bool import_NSString_VersionComparandDoubleValue();

namespace NSString_VersionComparandDoubleValue {

double stringVersionComparandDoubleValue(NSString* string);

// Orders two dotted versions component by component, numbers as numbers; a missing component counts as 0,
// so "10.7" and "10.7.0" are the same version and "10.6.8" comes before "10.7".
NSComparisonResult compareVersionStrings(NSString* a, NSString* b);

}  // namespace NSString_VersionComparandDoubleValue
