// Our stand-in for the Foundation framework: the object model and the classes the system uses, in C++ over
// our CoreFoundation (see NSObject.h for how a class, its selectors and its keys are declared).
#pragma once

#include "NSArray.h"
#include "NSAutoreleasePool.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSKeyValueObserving.h"
#include "NSNotification.h"
#include "NSNull.h"
#include "NSObjCRuntime.h"
#include "NSObject.h"
#include "NSRange.h"
#include "NSRunLoop.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSThread.h"
#include "NSTimer.h"
#include "NSValue.h"
