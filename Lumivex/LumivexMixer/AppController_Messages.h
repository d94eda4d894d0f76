// How the application controller talks to its outlets and writes its log.
#pragma once

#include <Foundation/Foundation.h>

class QCamOutFinal;

bool import_AppControllerMessages();

namespace AppControllerMessages {

// Sends a message through an outlet. An outlet that is not connected (nil) takes it and answers nil; an
// object that does not answer it is logged once per message name and answers nil.
id Send(id target, SEL selector, id argument = nil);
// The owner's outlet of that name, or nil (no owner, or no such outlet).
id Outlet(id owner, const char* name);
// A line of the application's log, formatted like NSLog, written where the core library's log goes.
void AppLog(NSString* format, ...);
// Hands the master output to the mixer (a MixController).
void SetMasterOut(id mixer, QCamOutFinal* output);
// Registers a video-digitizer component of the application bundle for this process.
void RegisterComponentName(const char* name);

}  // namespace AppControllerMessages
