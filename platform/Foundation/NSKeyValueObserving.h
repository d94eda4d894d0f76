// Key-value observing: the change dictionary an observer receives. The operations are NSObject's
// (addObserver_forKeyPath_options_context, willChangeValueForKey, ...).
#pragma once

#include "NSObject.h"

typedef NSUInteger NSKeyValueChange;
enum : NSKeyValueChange {
  NSKeyValueChangeSetting = 1,
  NSKeyValueChangeInsertion = 2,
  NSKeyValueChangeRemoval = 3,
  NSKeyValueChangeReplacement = 4,
};

extern NSString* const NSKeyValueChangeKindKey;
extern NSString* const NSKeyValueChangeNewKey;
extern NSString* const NSKeyValueChangeOldKey;
extern NSString* const NSKeyValueChangeNotificationIsPriorKey;
