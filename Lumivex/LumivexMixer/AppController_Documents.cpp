// Documents and command texts: pictures, PDF files and movies become the source of a camera view; a text
// file ending in ".txt" is a design-code command text for the titles, the mixer and the cross-fader.
#include "AppController.h"

#include "AppController_Commands.h"
#include "AppController_Messages.h"

#include <CameraUI/QCamDocumentFiles.h>
#include <CoreX/CoreMachDebugLog.h>

#include <vector>

using namespace AppControllerMessages;

namespace {

const char* const kOpenPanelFileTypes[] = {"mov", "mp4", "MP4", "m4v", "avi", "wmv", "flv", "dv",
                                           "pdf", "PDF", "png", "PNG", "jpg", "JPG", "jpeg", "JPEG"};

}  // namespace

BOOL AppController::application_openFile(NSApplication* application, NSString* path) {
  AppLog("AppController::application:%@ openFile:%@\n"_ns, application, path);
  BOOL opened = NO;
  if (path && path->pathExtension()->isEqualToString("txt"_ns)) {
    // A command text that cannot be read was not opened: only a regular file of a command text's size is
    // read, and only UTF-8 text is run.
    std::vector<uint8_t> bytes;
    const CF::FileProblem problem =
        CF::ReadRegularFile(path->fileSystemRepresentation(), kQCamCommandTextDocument.maxBytes, bytes);
    NSString* text = problem == CF::FileProblem::None ? NSString::alloc()->initWithBytes_length_encoding(
                                                            bytes.data(), bytes.size(), NSUTF8StringEncoding)
                                                      : nil;
    if (text) text->autorelease();
    if (problem != CF::FileProblem::None)
      QCamReportOpenFailure(path, QCamDocumentProblemText(kQCamCommandTextDocument, problem));
    else if (!text)
      QCamReportOpenFailure(path, QCamDocumentUnreadableText(kQCamCommandTextDocument));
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
  bool retitled[2] = {false, false};
  for (const AppCommand& command : AppCommandsFromText(text)) {
    id receiver = command.receiver == AppCommand::CameraViewA   ? _reflectCamViewA
                  : command.receiver == AppCommand::CameraViewB ? _reflectCamViewB
                  : command.receiver == AppCommand::Mixer       ? _mixController_AB
                                                                : _fadeController;
    if (command.receiver == AppCommand::CameraViewA || command.receiver == AppCommand::CameraViewB)
      retitled[command.receiver == AppCommand::CameraViewB] = true;
    Send(receiver, command.selector, command.argument ? command.argument.get() : this);
  }
  // A title set by command shows at once, as one typed into the camera's title field does.
  if (retitled[0]) Send(_reflectCamViewA, "updateTitle:"_sel, this);
  if (retitled[1]) Send(_reflectCamViewB, "updateTitle:"_sel, this);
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
  NSString* file = NSString::fromCFString(path);
  if (path) CFRelease(path);
  // The user chose the file: one that cannot be opened is shown in an alert (the camera keeps its source).
  id answer = Send(cameraView, "openFile:"_sel, file);
  if (!answer || !NS::UnboxBool(answer)) QCamAlertOpenFailure(file);
}
