// Capturelle: opens a camera at 640 x 480 and shows its frames.
#include "AVCAppDelegate.h"

#include <CoreX/CoreSystem.h>

int main(int argc, const char** argv) {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  import_AVCAppDelegate();
  if (!CoreSystem::IsAtLeast(0x1070)) {
    NSString* message = "This app requires Lion (10.7), Mountain Lion (10.8) or Later..."_ns;
    NSLog("%@"_ns, message);
    // Without a display nobody could dismiss the alert: the log line says it.
    if (AppKit::ConnectDisplay(&argc, const_cast<char**>(argv))) {
      NSAlert* alert = NSAlert::new_()->autorelease();
      alert->setMessageText(message);
      alert->runModal();
    }
    pool->drain();
    return -1;
  }
  pool->drain();
  return NSApplicationMain(argc, argv);
}
