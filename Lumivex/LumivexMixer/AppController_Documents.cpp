// Documents and command texts: pictures, PDF files and movies become the source of a camera view; a text
// file ending in ".txt" is a design-code command text for the titles, the mixer and the cross-fader.
#include "AppController.h"

#include "AppController_Messages.h"

#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>
#include <CoreX/CoreMachDebugLog.h>

using namespace AppControllerMessages;

namespace {

const char* const kOpenPanelFileTypes[] = {"mov", "mp4", "MP4", "m4v", "avi", "wmv", "flv", "dv",
                                           "pdf", "PDF", "png", "PNG", "jpg", "JPG", "jpeg", "JPEG"};

// A command value as a number in the user's locale; a text that spells no number counts as 0.
NSNumber* CommandNumber(NSNumberFormatter* formatter, id value) {
  if (auto* number = dynamic_cast<NSNumber*>(value)) return number;
  NSNumber* number = formatter->numberFromString(dynamic_cast<NSString*>(value));
  return number ? number : NSNumber::numberWithInt(0);
}

}  // namespace

BOOL AppController::application_openFile(NSApplication* application, NSString* path) {
  AppLog("AppController::application:%@ openFile:%@\n"_ns, application, path);
  BOOL opened = NO;
  if (path && path->pathExtension()->isEqualToString("txt"_ns)) {
    // A command text that cannot be read was not opened.
    NSString* text = NSString::stringWithContentsOfFile_encoding_error(path, NSUTF8StringEncoding, nullptr);
    opened = text ? applicationCommandString(text) : NO;
  } else if (id view = currentReflectorTarget()) {
    id answer = Send(view, "openFile:"_sel, path);
    opened = answer && NS::UnboxBool(answer);
  }
  if (application) application->replyToOpenOrPrint(opened ? NSApplicationDelegateReplySuccess
                                                           : NSApplicationDelegateReplyFailure);
  return opened;
}

BOOL AppController::applicationCommandString(NSString* text) {
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(text);
  NS::Ref<NSNumberFormatter> formatter = NS::Ref<NSNumberFormatter>::Adopt(NSNumberFormatter::new_());
  formatter->setNumberStyle(NSNumberFormatterDecimalStyle);
  auto value = [codes](const char* key) -> id {
    return codes ? codes->objectForKey(NSString::stringWithUTF8String(key)) : nil;
  };
  auto number = [&formatter](id v) { return CommandNumber(formatter, v); };
  auto flag = [&number](id v) { return NSNumber::numberWithBool(number(v)->boolValue()); };
  if (id v = value("camera.A.title.text")) Send(_reflectCamViewA, "setTitle:"_sel, v);
  if (id v = value("camera.A.title.enabled")) Send(_reflectCamViewA, "setTitleEnabled:"_sel, flag(v));
  if (id v = value("camera.B.title.text")) Send(_reflectCamViewB, "setTitle:"_sel, v);
  if (id v = value("camera.B.title.enabled")) Send(_reflectCamViewB, "setTitleEnabled:"_sel, flag(v));
  if (id v = value("mixer.fade.slider")) Send(_mixController_AB, "Command_setCrossfadeSlider:"_sel, number(v));
  if (id v = value("mixer.fade.transition"))
    Send(_mixController_AB, "Command_setTransitionNumber:"_sel, number(v));
  if (id v = value("mixer.fade.start"); v && number(v)->boolValue())
    Send(_fadeController, "crossFadeNow:"_sel, this);
  return YES;
}

void AppController::fileOpen(id) { fileOpenCamera(currentReflectorTarget()); }
void AppController::fileOpenA(id) { fileOpenCamera(_reflectCamViewA); }
void AppController::fileOpenB(id) { fileOpenCamera(_reflectCamViewB); }

void AppController::fileOpenCamera(id cameraView) {
  NSOpenPanel* panel = NSOpenPanel::openPanel();
  NSMutableArray* types = NSMutableArray::array();
  for (const char* type : kOpenPanelFileTypes) types->addObject(NSString::stringWithUTF8String(type));
  panel->setAllowedFileTypes(types);
  if (panel->runModal() != NSModalResponseOK) return;
  CFURLRef fileURL = panel->URL();
  if (!fileURL) return;
  CFStringRef scheme = CFURLCopyScheme(fileURL);
  const bool isFileURL = scheme && CFStringCompare(scheme, CFSTR("file"), 0) == kCFCompareEqualTo;
  if (scheme) CFRelease(scheme);
  if (!isFileURL) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, " code : YES==[fileURL isFileURL]");
    return;
  }
  CFStringRef path = CFURLCopyFileSystemPath(fileURL, kCFURLPOSIXPathStyle);
  Send(cameraView, "openFile:"_sel, NSString::fromCFString(path));
  if (path) CFRelease(path);
}
