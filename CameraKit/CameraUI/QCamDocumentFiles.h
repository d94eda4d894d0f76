// Documents as the camera panels and the application open them: what each kind of file may be, and how a
// file that cannot be opened is reported. A document is opened only when it is a regular file of at most
// its kind's size (looked at without waiting: a FIFO or device named like a movie is refused at once); a
// failure is logged ("Lumivex: cannot open ...") and remembered, so that the window can show it in an
// alert where the user acted. Main thread only.
#pragma once

#include <CoreFoundation/RegularFile.h>
#include <Foundation/Foundation.h>

#include <cstddef>

struct QCamDocumentKind {
  const char* noun;        // "picture"
  size_t maxBytes;         // SIZE_MAX: not read whole, not limited
  const char* unreadable;  // why a file of the right size still failed: "is not a picture Lumivex can read"
};

extern const QCamDocumentKind kQCamMovieDocument;        // streamed: any size
extern const QCamDocumentKind kQCamPDFDocument;          // 256 MiB
extern const QCamDocumentKind kQCamPictureDocument;      // 256 MiB
extern const QCamDocumentKind kQCamCommandTextDocument;  // 64 KiB

// Why the file cannot be a document of that kind ("the file is a folder", "the file is larger than 256 MiB,
// the largest picture Lumivex opens"), or nil when it is a regular file of an allowed size.
NSString* QCamDocumentFileProblem(NSString* path, const QCamDocumentKind& kind);
NSString* QCamDocumentProblemText(const QCamDocumentKind& kind, CF::FileProblem problem);
// "the file is not a picture Lumivex can read"
NSString* QCamDocumentUnreadableText(const QCamDocumentKind& kind);

// Logs "Lumivex: cannot open <path>: <reason>" and remembers the reason for the path.
void QCamReportOpenFailure(NSString* path, NSString* reason);
// The reason last reported for the path; nil when none was.
NSString* QCamOpenFailureReason(NSString* path);
// Shows the failure in an alert (a modal panel): the file's name, and the reason reported for it.
void QCamAlertOpenFailure(NSString* path);
