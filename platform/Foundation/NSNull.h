// NSNull: the one object that stands for nothing where nil cannot (in collections, in change dictionaries).
#pragma once

#include "NSObject.h"

class NSNull : public NSObject {
  NS_DECLARE_CLASS(NSNull, NSObject)

public:
  static NSNull* null();
  NSString* description() const override;
  id copyWithZone(NSZone*) const override { return const_cast<NSNull*>(this); }
};
