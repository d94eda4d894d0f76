#include "NSString_VersionComparandDoubleValue.h"

#include <algorithm>
#include <string_view>
#include <vector>

bool import_NSString_VersionComparandDoubleValue() { return true; }

namespace NSString_VersionComparandDoubleValue {
namespace {

// The leading digits of each "."-separated component, leading zeros dropped ("" for a component that does not
// begin with a number). Kept as text so that a component of any length compares right.
std::vector<std::u16string_view> Components(NSString* string) {
  std::vector<std::u16string_view> numbers;
  if (!string) return numbers;
  const std::u16string_view text = string->characters();
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find(u'.', start), text.size());
    size_t first = start;
    while (first < end && text[first] == u'0') ++first;
    size_t last = first;
    while (last < end && text[last] >= u'0' && text[last] <= u'9') ++last;
    numbers.push_back(text.substr(first, last - first));
    if (end == text.size()) break;
    start = end + 1;
  }
  return numbers;
}

// Digit texts without leading zeros: the longer is the larger, else they order as text.
int CompareDigits(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

double stringVersionComparandDoubleValue(NSString* string) {
  double value = 0.0;
  for (std::u16string_view digits : Components(string)) {
    double n = 0.0;
    for (char16_t c : digits) n = n * 10 + double(c - u'0');
    value = value * 100 + n;
  }
  return value;
}

NSComparisonResult compareVersionStrings(NSString* a, NSString* b) {
  const auto x = Components(a), y = Components(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const int order = CompareDigits(i < x.size() ? x[i] : std::u16string_view(), i < y.size() ? y[i] : std::u16string_view());
    if (order != 0) return order < 0 ? NSOrderedAscending : NSOrderedDescending;
  }
  return NSOrderedSame;
}

}  // namespace NSString_VersionComparandDoubleValue

NS_DEFINE_CATEGORY(NSString, VersionComparandDoubleValue, c) {
  c.method("stringVersionComparandDoubleValue", &NSString_VersionComparandDoubleValue::stringVersionComparandDoubleValue);
}
