/*
 * Lets the controller work with outlets whose classes it does not know: Send and Outlet ask the
 * object whether it answers a name before using it, so a missing method gives nil and not an
 * exception. The log, mixer and component helpers wrap direct calls to other modules.
 */
#include "AppController_Messages.h"

#include "MixController.h"

#include <CoreX/CoreMachDebugLog.h>
#include <LumivexQCamOutput/QCamOutputCam.h>
#include <ZORadaruzidComponents/QComponentLoader.h>

#include <cstdarg>
#include <mutex>
#include <set>
#include <string>

bool import_AppControllerMessages() { return true; }

namespace AppControllerMessages {

id Send(id target, SEL selector, id argument) {
  if (!target) return nil;
  if (!target->respondsToSelector(selector)) {
    static std::mutex lock;
    static std::set<std::string> reported;
    // Keyed by class and message, so two objects of one class share a single report. The set lasts
    // for the whole run and the lock guards it.
    const std::string key = std::string(target->className()->utf8()) + " " + sel_getName(selector);
    std::lock_guard guard(lock);
    if (reported.insert(key).second)
      CoreMachDebugLog("AppController: %s does not answer %s\n", target->className()->utf8().c_str(),
                       sel_getName(selector));
    return nil;
  }
  // A selector without a colon takes no argument, so whatever the caller passed is dropped.
  return NS::SelectorArity(sel_getName(selector)) == 0 ? target->performSelector(selector)
                                      : target->performSelector_withObject(selector, argument);
}

id Outlet(id owner, const char* name) {
  if (!owner) return nil;
  NSString* key = NSString::stringWithUTF8String(name);
  // Asked first because valueForKey raises an exception for a key it cannot find.
  if (!owner->respondsToSelector(NSSelectorFromString(key))) return nil;
  return owner->valueForKey(key);
}

void AppLog(NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSString* line = NSString::alloc()->initWithFormat_arguments(format, arguments);
  va_end(arguments);
  if (!line) return;
  CoreMachDebugLogString(line->utf8().c_str());
  line->release();
}

// A mixer that is null or of another class is passed over without a log line.
void SetMasterOut(id mixer, QCamOutFinal* output) {
  if (auto* mix = dynamic_cast<MixController*>(mixer)) mix->setMasterOut(output);
}

void RegisterComponentName(const char* name) {
  QComponentLoader::registerComponentName(NSString::stringWithUTF8String(name));
}

}  // namespace AppControllerMessages
