/*
 * Decides whether a file may be opened as a given kind, words the reason if not, and keeps the
 * latest failure for an alert. Reasons are lower-case clauses without a full stop, so the same
 * text fits the log line and, capitalised and closed with a stop, the alert. One failure is held
 * at a time: a new report replaces the last.
 */
#include "QCamDocumentFiles.h"

#include <AppKit/NSAlert.h>
#include <CoreGraphics/CGPDFDocument.h>
#include <CoreX/CoreMachDebugLog.h>
#include <QuickTime/GraphicsImporter.h>

#include <unistd.h>

#include <cstdint>
#include <string>

const QCamDocumentKind kQCamMovieDocument{"movie", SIZE_MAX, "is not a movie Lumivex can play"};
const QCamDocumentKind kQCamPDFDocument{"PDF file", kCGPDFDocumentMaxFileBytes, "is not a PDF file with a page to show"};
const QCamDocumentKind kQCamPictureDocument{"picture", kMaxImageFileBytes,
                                            "is not a picture Lumivex can read (PNG, JPEG, TIFF, GIF or BMP)"};
const QCamDocumentKind kQCamCommandTextDocument{"command text", size_t(64) << 10, "is not a command text in UTF-8"};

namespace {

struct Failure {
  std::string path;
  NS::Ref<NSString> reason;
};

Failure& LastFailure() {
  static Failure* failure = new Failure;  // kept past the object runtime's end
  return *failure;
}

std::string PathText(NSString* path) { return path ? path->utf8() : std::string(); }

}  // namespace

NSString* QCamDocumentProblemText(const QCamDocumentKind& kind, CF::FileProblem problem) {
  std::string text = "the file " + CF::FileProblemText(problem, kind.maxBytes);
  if (problem == CF::FileProblem::TooLarge) text += std::string(", the largest ") + kind.noun + " Lumivex opens";
  return NSString::fromUTF8(text);
}

NSString* QCamDocumentUnreadableText(const QCamDocumentKind& kind) {
  return NSString::fromUTF8(std::string("the file ") + kind.unreadable);
}

NSString* QCamDocumentFileProblem(NSString* path, const QCamDocumentKind& kind) {
  // The starting value covers a nil path, which skips the open and is described as a missing file.
  CF::FileProblem problem = CF::FileProblem::Missing;
  // The file is opened only as a test; the descriptor is closed again and not handed to the
  // caller.
  const int fd = path ? CF::OpenRegularFile(path->fileSystemRepresentation(), kind.maxBytes, &problem) : -1;
  if (fd < 0) return QCamDocumentProblemText(kind, problem);
  ::close(fd);
  return nil;
}

void QCamReportOpenFailure(NSString* path, NSString* reason) {
  Failure& failure = LastFailure();
  // The path is kept as text, with nil as the empty string, so a failure reported for nil is found
  // again by nil.
  failure.path = PathText(path);
  failure.reason = reason;
  CoreMachDebugLog("Lumivex: cannot open %s: %s\n", failure.path.c_str(), reason ? reason->UTF8String() : "");
}

NSString* QCamOpenFailureReason(NSString* path) {
  const Failure& failure = LastFailure();
  // Paths are compared as text: another spelling of the same file's path finds no reason.
  return failure.reason && failure.path == PathText(path) ? failure.reason.get() : nil;
}

void QCamAlertOpenFailure(NSString* path) {
  std::string reason = QCamOpenFailureReason(path) ? QCamOpenFailureReason(path)->utf8() : "Lumivex cannot show it";
  // Changes only an ASCII letter, leaving multi-byte UTF-8 whole: "the file is a folder" becomes
  // "The file is a folder", and the stop is added below.
  if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
  NSString* name = path ? path->lastPathComponent() : nil;
  NSAlert* alert = NSAlert::new_()->autorelease();
  alert->setMessageText(NSString::fromUTF8("\"" + PathText(name) + "\" could not be opened."));
  alert->setInformativeText(NSString::fromUTF8(reason + "."));
  alert->runModal();
}
