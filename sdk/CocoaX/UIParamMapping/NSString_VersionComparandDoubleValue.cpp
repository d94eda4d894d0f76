#include "NSString_VersionComparandDoubleValue.h"

#include <vector>

bool import_NSString_VersionComparandDoubleValue() { return true; }

namespace NSString_VersionComparandDoubleValue {
namespace {

// The leading decimal number of each "."-separated component (0 when a component does not begin with one).
std::vector<unsigned long long> Components(NSString* string) {
  std::vector<unsigned long long> numbers;
  if (!string) return numbers;
  for (id part : *string->componentsSeparatedByString("."_ns)) {
    unsigned long long n = 0;
    for (char16_t c : static_cast<NSString*>(part)->characters()) {
      if (c < '0' || c > '9') break;
      n = n * 10 + (c - '0');
    }
    numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

double stringVersionComparandDoubleValue(NSString* string) {
  double value = 0.0;
  for (unsigned long long n : Components(string)) value = value * 100 + double(n);
  return value;
}

NSComparisonResult compareVersionStrings(NSString* a, NSString* b) {
  const auto x = Components(a), y = Components(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const unsigned long long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? NSOrderedAscending : NSOrderedDescending;
  }
  return NSOrderedSame;
}

}  // namespace NSString_VersionComparandDoubleValue

NS_DEFINE_CATEGORY(NSString, VersionComparandDoubleValue, c) {
  c.method("stringVersionComparandDoubleValue", &NSString_VersionComparandDoubleValue::stringVersionComparandDoubleValue);
}
