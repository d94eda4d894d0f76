// The application object's notifications, posted to the default notification center around launch and
// termination.
#pragma once

#include <Foundation/Foundation.h>

extern NSString* const NSApplicationWillFinishLaunchingNotification;
extern NSString* const NSApplicationDidFinishLaunchingNotification;
extern NSString* const NSApplicationWillTerminateNotification;
