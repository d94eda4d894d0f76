#include "QCamPlayController.h"

#include "CamAvailablePopupButton.h"
#include "NSUICamMenuController.h"
#include "QCamDocumentFiles.h"

#include <CocoaX/CocoaFoundation/NSUIPersistentPrefs.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>
#include <CoreX/CoreMachDebugLog.h>
#include <QCamReflecter/QCamReflecter.h>

#include <cstring>

const char* const kQCamPlayControllerLoopedKey = "_loopedButton";

namespace {

// A VERIFY report naming the calling function, for checks whose quoted condition is not the C++ text.
#define REPORT(code) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, code)

// A file URL of a POSIX path; the caller releases it.
CFURLRef NewFileURL(NSString* path) {
  const char* text = path ? path->UTF8String() : nullptr;
  if (!text || !*text) return nullptr;
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(text), CFIndex(strlen(text)),
                                                 false);
}

BOOL HasAnySuffix(NSString* path, std::initializer_list<NSString*> suffixes) {
  if (!path) return NO;
  for (NSString* suffix : suffixes)
    if (path->hasSuffix(suffix)) return YES;
  return NO;
}

}  // namespace

bool import_QCamPlayController() {
  return import_NSUICamImageControls() && import_NSUICamMenuController() && import_CamAvailablePopupButton() &&
         import_mutex_NSMenu() && import_NSUIPersistentPrefs() && import_QCamReflecter();
}

NS_DEFINE_CLASS(QCamPlayController, c) {
  NSUIImageControlsOutlet<QCamPlayController, NSUICamMenuController, &QCamPlayController::_cameraMenuController>(
      c, "_cameraMenuController");
  NSUIImageControlsOutlet<QCamPlayController, CamAvailablePopupButton, &QCamPlayController::mAvailablePopupButton>(
      c, "mAvailablePopupButton");
  NSUIImageControlsOutlet<QCamPlayController, NSButton, &QCamPlayController::_playButton>(c, "_playButton");
  NSUIImageControlsOutlet<QCamPlayController, NSButton, &QCamPlayController::_pauseButton>(c, "_pauseButton");
  NSUIImageControlsOutlet<QCamPlayController, NSButton, &QCamPlayController::_loopedButton>(c, "_loopedButton");
  c.property("playStateButton", &QCamPlayController::playStateButton);
  c.method("setStateButton:", &QCamPlayController::setStateButton_);
  c.method("playPauseButtonChanged:", &QCamPlayController::playPauseButtonChanged_);
  c.method("loopControlChanged:", &QCamPlayController::loopControlChanged_);
  c.method("showLoopButton:", &QCamPlayController::showLoopButton_);
  c.method("openFile:", &QCamPlayController::openFile_);
  c.method("openMovieFile:", &QCamPlayController::openMovieFile_);
  c.method("openVectorFile:", &QCamPlayController::openVectorFile_);
  c.method("openRasterFile:", &QCamPlayController::openRasterFile_);
  c.method("selectSourceByName:", &QCamPlayController::selectSourceByName_);
  c.method("selectAvailable:", &QCamPlayController::selectAvailable_);
  c.method("reflectAvailablePopupState", &QCamPlayController::reflectAvailablePopupState);
  c.method("cameraOpened", &QCamPlayController::cameraOpened);
  c.method("cameraDeviceMenuChanged:", &QCamPlayController::cameraDeviceMenuChanged_);
  c.method("cameraDeviceInputChanged:", &QCamPlayController::cameraDeviceInputChanged_);
}

// ---- play, pause, loop

SInt32 QCamPlayController::playStateButton() const { return _playState != _pauseButton ? 1 : 0; }

void QCamPlayController::setStateButton_(id button) {
  NSButton* chosen = dynamic_cast<NSButton*>(button);
  if (!chosen) {
    REPORT(" code : stateType");
    return;
  }
  _playState = chosen;
  if (_playButton) _playButton->setState(_playButton == chosen ? NSControlStateValueOn : NSControlStateValueOff);
  if (_pauseButton) _pauseButton->setState(_pauseButton == chosen ? NSControlStateValueOn : NSControlStateValueOff);
}

void QCamPlayController::playPauseButtonChanged_(id sender) {
  setStateButton_(sender);
  if (_camera) _camera->SetPlayState(playStateButton());
}

void QCamPlayController::loopControlChanged_(id sender) {
  NSButton* button = dynamic_cast<NSButton*>(sender);
  if (_camera) _camera->SetMovieLoopMode(button && button->state() == NSControlStateValueOn);
}

void QCamPlayController::showLoopButton_(BOOL flag) {
  if (_loopedButton) _loopedButton->setHidden(!flag);
}

// ---- files

BOOL QCamPlayController::isPDFFile_(NSString* path) { return HasAnySuffix(path, {".pdf"_ns, ".PDF"_ns}); }

BOOL QCamPlayController::isMovieFile_(NSString* path) {
  return HasAnySuffix(path, {".mov"_ns, ".MOV"_ns, ".dv"_ns, ".DV"_ns, ".avi"_ns, ".AVI"_ns, ".wmv"_ns, ".WMV"_ns,
                             ".flv"_ns, ".FLV"_ns, ".m4v"_ns, ".M4V"_ns, ".mp4"_ns, ".MP4"_ns});
}

BOOL QCamPlayController::openFile_(NSString* systemPathName) {
  BOOL success;
  if (isMovieFile_(systemPathName)) {
    if (!(success = openMovieFile_(systemPathName))) REPORT(" code : success = [self openMovieFile:systemPathName]");
  } else if (isPDFFile_(systemPathName)) {
    if (!(success = openVectorFile_(systemPathName))) REPORT(" code : success = [self openVectorFile:systemPathName]");
  } else {
    if (!(success = openRasterFile_(systemPathName))) REPORT(" code : success = [self openRasterFile:systemPathName]");
  }
  if (!success) {
    REPORT(" code : success");
    return NO;
  }
  if (mAvailablePopupButton && mAvailablePopupButton->menu()) NSMenu_mutex_NSMenu::setNoneSelected(mAvailablePopupButton->menu());
  return YES;
}

// A file that cannot be shown answers NO, so that a drop of it is refused, and the source keeps what it
// showed; why is reported. Only regular files of the kind's size reach the source.
BOOL QCamPlayController::openDocument(NSString* path, const QCamDocumentKind& kind,
                                      const std::function<bool(QCamReflecter&, CFURLRef)>& open) {
  if (!_camera) return YES;
  if (NSString* problem = QCamDocumentFileProblem(path, kind)) {
    QCamReportOpenFailure(path, problem);
    return NO;
  }
  CFURLRef url = NewFileURL(path);
  const bool opened = url && open(*_camera, url);
  if (url) CFRelease(url);
  if (!opened) QCamReportOpenFailure(path, QCamDocumentUnreadableText(kind));
  return opened;
}

BOOL QCamPlayController::openMovieFile_(NSString* path) {
  return openDocument(path, kQCamMovieDocument, [](QCamReflecter& c, CFURLRef url) { return c.OpenMovieURL(url); });
}

BOOL QCamPlayController::openVectorFile_(NSString* path) {
  return openDocument(path, kQCamPDFDocument, [](QCamReflecter& c, CFURLRef url) { return c.OpenVectorImageURL(url); });
}

BOOL QCamPlayController::openRasterFile_(NSString* path) {
  return openDocument(path, kQCamPictureDocument,
                      [](QCamReflecter& c, CFURLRef url) { return c.OpenRasterImageURL(url); });
}

// ---- sources pop-up and camera menu

void QCamPlayController::selectSourceByName_(NSMenuItem* item) {
  if (item) NSMenuItem_mutex_NSMenu::selectExclusive(item);
  reflectAvailablePopupState();
}

void QCamPlayController::selectAvailable_(id) {
  selectSourceByName_(mAvailablePopupButton ? mAvailablePopupButton->availableMenuItem() : nullptr);
  playPauseButtonChanged_(_playButton);
}

void QCamPlayController::reflectAvailablePopupState() {
  if (!mAvailablePopupButton) {
    REPORT(" code : mAvailablePopupButton");
    return;
  }
  NSMenuItem* selectedItem = NSPopUpButton_mutex_NSMenu::exclusiveSelection(mAvailablePopupButton);
  if (!selectedItem) {
    REPORT(" code : selectedItem");
    return;
  }
  if (!_camera) return;
  if (selectedItem->tag() != 0) {
    // The bundle's resources are named in UTF-8, which is what the lookup reads.
    NSString* title = selectedItem->title();
    _camera->OpenBundleResource(title ? title->UTF8String() : nullptr);
  } else {
    _camera->SelectCameraSource();
  }
}

void QCamPlayController::cameraOpened() { cameraDeviceMenuChanged_(nil); }

void QCamPlayController::cameraDeviceMenuChanged_(id) {
  if (!_camera) {
    REPORT(" code : _camera");
    return;
  }
  if (_cameraMenuController) _cameraMenuController->updateForCameraGrabber(_camera);
}

void QCamPlayController::cameraDeviceInputChanged_(id) {
  if (!_cameraMenuController) {
    REPORT(" code : _cameraMenuController");
    return;
  }
  if (!_camera) {
    REPORT(" code : _camera");
    return;
  }
  if (!_cameraMenuController->changeCameraGrabberDevice(_camera))
    REPORT(" code : [_cameraMenuController changeCameraGrabberDevice:_camera]");
}

void QCamPlayController::setCamera(QCamReflecter* camera) {
  NSUICamImageControls::setCamera(camera);
  if (!_camera) return;
  _camera->SetMovieLoopMode(_loopedButton && _loopedButton->state() != NSControlStateValueOff);
  reflectAvailablePopupState();
  if (_cameraMenuController) _cameraMenuController->updateForCameraGrabber(_camera);
  playPauseButtonChanged_(_playButton);
  loopControlChanged_(_loopedButton);
}

void QCamPlayController::awakeFromNib() {
  NSUICamImageControls::awakeFromNib();
  VERIFY(import_NSUICamImageControls());
  VERIFY(import_NSControl_NormalValue());
  VERIFY(import_mutex_NSMenu());
  VERIFY(import_NSUICamMenuController());
  if (!_cameraMenuController) REPORT(" code : _cameraMenuController");
  if (!mAvailablePopupButton) REPORT(" code : mAvailablePopupButton");
  if (!_loopedButton) REPORT(" code : _loopedButton");
  if (!_playButton) REPORT(" code : _playButton");
  if (_playButton) setStateButton_(_playButton);
}

void QCamPlayController::loadPreferences() {
  NSUICamImageControls::loadPreferences();
  NS::Ref<NSNumber> looped = NSUserDefaultLoadKind(kQCamPlayControllerLoopedKey, NSNumber::numberWithInt(1));
  if (_loopedButton) _loopedButton->setIntValue(looped ? looped->intValue() : 1);
}

void QCamPlayController::savePreferences() {
  NSUICamImageControls::savePreferences();
  NSUserDefaultSaveObject(_loopedButton ? NSNumber::numberWithInt(_loopedButton->intValue()) : nil,
                          kQCamPlayControllerLoopedKey);
}
