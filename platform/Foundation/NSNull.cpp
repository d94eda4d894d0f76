/*
 * Makes one immortal NSNull on first use, which every later null() call returns.
 */
#include "NSNull.h"

#include "NSString.h"

NS_DEFINE_CLASS(NSNull, c) {}

NSNull* NSNull::null() {
  static NSNull* const null = [] {
    auto* n = new NSNull;
    n->MakeImmortal();
    return n;
  }();
  return null;
}

NSString* NSNull::description() const { return "<null>"_ns; }
