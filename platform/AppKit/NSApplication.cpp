#include "NSApplication.h"

NSString* const NSApplicationWillFinishLaunchingNotification =
    NSString::constant("NSApplicationWillFinishLaunchingNotification");
NSString* const NSApplicationDidFinishLaunchingNotification =
    NSString::constant("NSApplicationDidFinishLaunchingNotification");
NSString* const NSApplicationWillTerminateNotification = NSString::constant("NSApplicationWillTerminateNotification");
