#include "QCamReflecterView.h"

#include "NSUIBaseImageControls.h"
#include "QCamDocumentFiles.h"
#include "QCamPlayController.h"

#include <CocoaX/UICocoaControls/NSUIMovieSlider.h>
#include <CocoaX/UICocoaControls/NSUIScrubControl.h>
#include <CocoaX/UICocoaControls/NSUITargetActionView.h>
#include <CocoaX/UICocoaControls/NSUIToolButton.h>
#include <CocoaX/UICocoaViews/NSUIColorContentView.h>
#include <CocoaX/UICocoaViews/NSUIDrawLozenge.h>
#include <CoreG/namespace_CoreGraphics_DrawingHelpers.h>
#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

const char* const kQCamReflecterViewDefaultImagePDF = "CameraIn";

namespace {

#define REPORT(code) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, code)

constexpr double kRateWithoutCamera = 8.0;  // what the source asks for with no camera open

CGContextRef CurrentContext() {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  return context ? static_cast<CGContextRef>(context->graphicsPort()) : nullptr;
}

// The file URL a drag carries, or null; the caller releases it.
CFURLRef CopyDraggedURL(NSDraggingInfo* info) {
  NSPasteboard* board = info ? info->draggingPasteboard() : nullptr;
  NSString* text = board ? board->stringForType(NSURLPboardType) : nullptr;
  if (!text) return nullptr;
  CFStringRef string = CFStringCreateWithCString(nullptr, text->UTF8String(), kCFStringEncodingUTF8);
  if (!string) return nullptr;
  CFURLRef url = CFURLCreateWithString(nullptr, string, nullptr);
  CFRelease(string);
  return url;
}

// The path of a file URL; nil for any other URL.
NSString* PathOfFileURL(CFURLRef url) {
  CFStringRef scheme = url ? CFURLCopyScheme(url) : nullptr;
  if (!scheme) return nil;
  const bool file = CFStringCompare(scheme, CFSTR("file"), kCFCompareCaseInsensitive) == kCFCompareEqualTo;
  CFRelease(scheme);
  char path[PATH_MAX];
  if (!file || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return nil;
  return NSString::stringWithUTF8String(path);
}

void SetCamImagePDFKVC(QCamReflecterView* view, NSString* name) {
  view->setCamImagePDF_(name ? name->UTF8String() : nullptr);
}

}  // namespace

bool import_QCamReflecterView() { return import_QCamReflecter() && import_QCamPlayController(); }

NS_DEFINE_CLASS(QCamReflecterView, c) {
  NSUIImageControlsOutlet<QCamReflecterView, QCamPlayController, &QCamReflecterView::_camController>(c, "_camController");
  NSUIImageControlsOutlet<QCamReflecterView, NSButton, &QCamReflecterView::_previewButton>(c, "_previewButton");
  NSUIImageControlsOutlet<QCamReflecterView, NSUIMovieSlider, &QCamReflecterView::_movieSlider>(c, "_movieSlider");
  NSUIImageControlsOutlet<QCamReflecterView, NSButton, &QCamReflecterView::_sourceNone>(c, "_sourceNone");
  NSUIImageControlsOutlet<QCamReflecterView, NSButton, &QCamReflecterView::_sourceImage>(c, "_sourceImage");
  NSUIImageControlsOutlet<QCamReflecterView, NSButton, &QCamReflecterView::_sourceLive>(c, "_sourceLive");
  NSUIImageControlsOutlet<QCamReflecterView, NSButton, &QCamReflecterView::_sourceMovie>(c, "_sourceMovie");
  NSUIImageControlsOutlet<QCamReflecterView, NSUIScrubControl, &QCamReflecterView::_scrubControl>(c, "_scrubControl");
  c.method("cameraGrabTimer", &QCamReflecterView::cameraGrabTimer);
  c.method("cameraGrabTimer:", &QCamReflecterView::cameraGrabTimer_);
  c.method("cameraMovieTask", &QCamReflecterView::cameraMovieTask);
  c.method("cameraGrabEnd", &QCamReflecterView::cameraGrabEnd);
  c.method("oneSecondTimer", &QCamReflecterView::oneSecondTimer);
  c.method("setActivePreview:", &QCamReflecterView::setActivePreview_);
  c.method("isPreview", &QCamReflecterView::isPreview);
  c.method("savePreferences", &QCamReflecterView::savePreferences);
  c.method("loadPreferences", &QCamReflecterView::loadPreferences);
  c.method("openFile:", &QCamReflecterView::openFile_);
  c.method("cameraSourceButtonChanged:", &QCamReflecterView::cameraSourceButtonChanged_);
  c.method("setSourceButton:", &QCamReflecterView::setSourceButton_);
  c.property("camReflecterSourceButton", &QCamReflecterView::camReflecterSourceButton,
             &QCamReflecterView::setCamReflecterSourceButton_);
  c.method("QCamReflecterSourceChanged:", &QCamReflecterView::QCamReflecterSourceChanged_);
  c.method("movieSliderChanged:", &QCamReflecterView::movieSliderChanged_);
  c.method("movieScrubControlChanged:", &QCamReflecterView::movieScrubControlChanged_);
  c.method("cameraControlsChanged:", &QCamReflecterView::cameraControlsChanged_);
  c.method("previewButtonChanged:", &QCamReflecterView::previewButtonChanged_);
  c.property("dropHighlight", &QCamReflecterView::dropHighlight, &QCamReflecterView::setDropHighlight_);
  c.method("setCamImagePDF:", &SetCamImagePDFKVC);
}

QCamReflecterView::~QCamReflecterView() { delete mOwnedReflecter; }

id QCamReflecterView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nullptr;
  __camReflecter = nullptr;
  constructQCamReflecter();
  return this;
}

id QCamReflecterView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nullptr;
  __camReflecter = nullptr;
  constructQCamReflecter();
  return this;
}

BOOL QCamReflecterView::constructQCamReflecter() {
  if (!mOwnedReflecter) mOwnedReflecter = new QCamReflecter;
  __camReflecter = mOwnedReflecter;
  return __camReflecter != nullptr;
}

// ---- grabbing

OSStatus QCamReflecterView::cameraGrabBegin_frameRate_activeCamera(QCamOutputBase* output, double frameRate, BOOL) {
  _camFrameTime.Start();
  _camFrameRate = frameRate;
  _camFrameDuration_s = frameRate > 0 ? float(1.0 / frameRate) : 0.0f;
  QCamReflecter* source = __camReflecter;
  if (!source) return paramErr;
  source->SetCamView(this);
  source->SetCameraOutput(true);
  source->SetCamOutput(output);
  OSStatus status = source->OpenCameraOrShowImage(QRect(0, 0, 480, 640), k32ARGBPixelFormat, nullptr);
  if (status == noErr) status = source->StartRecord();
  if (status == noErr) {
    source->SetPlayState(1);
    if (_camController) _camController->cameraOpened();
  }
  return status;
}

void QCamReflecterView::cameraGrabTimer_(BOOL force) {
  QCamReflecter* source = __camReflecter;
  if (!source || !source->IsOpen()) return;
  const double rate = source->GrabRate(_camFrameRate);
  const double period = rate > 0 && std::isfinite(rate) ? 1.0 / rate : 1.0 / kRateWithoutCamera;
  const long limit = long(std::trunc(std::max(double(_camFrameDuration_s), period) * 100));
  const double now = CoreElapsedTime::NowMicroseconds();
  const long elapsed = long(std::trunc((now - _camFrameTime.mStartTime) / 1000 / 1000 * 100));
  if (elapsed >= limit || force) {
    _camFrameTime.mStartTime = now;
    source->GrabTick();
  }
}

void QCamReflecterView::cameraGrabTimer() { cameraGrabTimer_(YES); }

void QCamReflecterView::cameraGrabSetCamOutput_(QCamOutputBase* output) {
  if (__camReflecter) __camReflecter->SetCamOutput(output);
}

void QCamReflecterView::cameraGrabEnd() {
  if (__camReflecter) __camReflecter->EndGrab();
}

void QCamReflecterView::cameraMovieTask() {
  if (__camReflecter) __camReflecter->MovieTask();
}

void QCamReflecterView::oneSecondTimer() {
  if (__camReflecter && __camReflecter->GetSource() == kReflecterSourceMovie && _movieSlider)
    _movieSlider->takeNormalValueFromMovie(this);
}

// ---- preview

void QCamReflecterView::setActivePreview_(BOOL flag) {
  _activePreview = flag;
  if (__camReflecter) __camReflecter->SetCameraPreview(isPreview());
  setNeedsDisplay(YES);
}

BOOL QCamReflecterView::isPreview() { return _activePreview || (_previewButton && _previewButton->intValue() != 0); }

CGImageRef QCamReflecterView::copyPreviewImageRef() {
  if (!__camReflecter) return nullptr;
  __camReflecter->UpdatePreview();
  return __camReflecter->CopyPreviewImage();
}

CoreGraphics::QitmapContext* QCamReflecterView::backgroundImageContext() {
  return __camReflecter ? &__camReflecter->mImageContext : nullptr;
}

// ---- forwarded to the play controller

void QCamReflecterView::savePreferences() {
  if (_camController) _camController->savePreferences();
}

void QCamReflecterView::loadPreferences() {
  if (_camController) _camController->loadPreferences();
}

BOOL QCamReflecterView::openFile_(NSString* path) { return _camController ? _camController->openFile_(path) : NO; }

BOOL QCamReflecterView::openFileURL_(CFURLRef url) {
  NSString* path = PathOfFileURL(url);
  return path ? openFile_(path) : NO;
}

// ---- source buttons and controls

void QCamReflecterView::cameraSourceButtonChanged_(id sender) {
  setSourceButton_(sender);
  if (__camReflecter) __camReflecter->SetSource(camReflecterSourceButton(), false);
  setNeedsDisplay(YES);
}

void QCamReflecterView::setSourceButton_(id button) {
  NSButton* chosen = dynamic_cast<NSButton*>(button);
  if (!chosen) {
    REPORT(" code : sourceType");
    return;
  }
  _sourceType = chosen;
  for (NSButton* each : {_sourceNone, _sourceImage, _sourceLive, _sourceMovie})
    if (each) each->setState(each == chosen ? NSControlStateValueOn : NSControlStateValueOff);
}

SInt32 QCamReflecterView::camReflecterSourceButton() {
  if (_sourceType && _sourceType == _sourceImage) return kReflecterSourceImage;
  if (_sourceType && _sourceType == _sourceLive) return kReflecterSourceCamera;
  if (_sourceType && _sourceType == _sourceMovie) return kReflecterSourceMovie;
  return kReflecterSourceNone;
}

void QCamReflecterView::setCamReflecterSourceButton_(SInt32 kind) {
  switch (kind) {
    case kReflecterSourceImage: setSourceButton_(_sourceImage); break;
    case kReflecterSourceCamera: setSourceButton_(_sourceLive); break;
    case kReflecterSourceMovie: setSourceButton_(_sourceMovie); break;
    default: setSourceButton_(_sourceNone); break;
  }
}

void QCamReflecterView::QCamReflecterSourceChanged_(NSNumber* number) {
  const SInt32 kind = number ? SInt32(number->intValue()) : kReflecterSourceNone;
  QCamReflecter* source = __camReflecter;
  if (kind == kReflecterSourceMovie) {
    if (_movieSlider && source) {
      _movieSlider->setMovie(source->mMovieOffscreen.GetMovie());
      _movieSlider->takeNormalValueFromMovie(this);
    }
    if (_movieSlider) _movieSlider->setHidden(NO);
    if (_scrubControl) _scrubControl->setHidden(NO);
    if (_camController) {
      _camController->showLoopButton_(YES);
      if (source) source->SetPlayState(_camController->playStateButton());
    }
  } else {
    if (_movieSlider) {
      _movieSlider->setHidden(YES);
      _movieSlider->clearMovie();
    }
    if (_scrubControl) _scrubControl->setHidden(YES);
    if (_camController) _camController->showLoopButton_(NO);
  }
  setCamReflecterSourceButton_(kind);
}

void QCamReflecterView::movieSliderChanged_(id) {
  if (!_movieSlider || !__camReflecter) return;
  _movieSlider->setMovie(__camReflecter->mMovieOffscreen.GetMovie());
  _movieSlider->setMovieTimeToNormalValue(_movieSlider->normalSliderValue());
}

void QCamReflecterView::movieScrubControlChanged_(id) {
  if (!_movieSlider || !_scrubControl || !__camReflecter) return;
  _movieSlider->setMovie(__camReflecter->mMovieOffscreen.GetMovie());
  _movieSlider->setMovieTimeToNormalValue(_scrubControl->normalValue());
}

void QCamReflecterView::cameraControlsChanged_(id) { setNeedsDisplay(YES); }

void QCamReflecterView::previewButtonChanged_(id) { setNeedsDisplay(YES); }

void QCamReflecterView::setDropHighlight_(BOOL flag) {
  _dropHighlight = flag;
  setNeedsDisplay(YES);
}

const char* QCamReflecterView::camImagePDF() const {
  return _camImagePDF.empty() ? kQCamReflecterViewDefaultImagePDF : _camImagePDF.c_str();
}

void QCamReflecterView::setCamImagePDF_(const char* name) { _camImagePDF = name ? name : ""; }

// ---- drawing

NSRect QCamReflecterView::aspectRatioCorrectedBounds_(NSRect bounds) { return bounds; }

void QCamReflecterView::eraseBackground_(NSRect rect) {
  if (CGContextRef context = CurrentContext()) {
    CGContextSaveGState(context);
    CGContextSetGrayFillColor(context, 0.0, 1.0);
    CGContextFillRect(context, rect);
    CGContextRestoreGState(context);
  }
}

void QCamReflecterView::drawImageResource_inRect_withOpacity(const char* name, NSRect rect, CGFloat opacity) {
  CGContextRef context = CurrentContext();
  if (!context || !name) return;
  CFURLRef url = CoreGraphics::CopyMainBundleResourceURLWithCString(name, CFSTR("pdf"));
  if (!url) return;
  CGContextSaveGState(context);
  CGContextSetAlpha(context, opacity);
  CoreGraphics::DrawPDFPageInRect(context, url, rect.origin, rect.size, 1, 1);
  CGContextRestoreGState(context);
  CFRelease(url);
}

// One image drawn at an opacity looks the same in or out of a transparency layer: the layer is the
// graphics state's alpha here.
void QCamReflecterView::drawImageRef_inRect_withOpacity_withTransparencyLayer(CGImageRef image, NSRect rect,
                                                                              CGFloat opacity, BOOL) {
  CGContextRef context = CurrentContext();
  if (!context || !image) return;
  CGContextSaveGState(context);
  CGContextSetAlpha(context, opacity);
  CGContextSetInterpolationQuality(context, kCGInterpolationLow);
  CGContextDrawImage(context, rect, image);
  CGContextRestoreGState(context);
}

void QCamReflecterView::drawImageRef_inRect_withOpacity(CGImageRef image, NSRect rect, CGFloat opacity) {
  drawImageRef_inRect_withOpacity_withTransparencyLayer(image, rect, opacity, NO);
}

void QCamReflecterView::drawRectCameraPreview_(NSRect rect) {
  QCamReflecter* source = __camReflecter;
  if (!source || source->mPreviewSource == kPreviewSourceNone) return;
  // At the size it is drawn at, so that drawing it scales nothing.
  source->UpdatePreview(int(std::lround(rect.size.width)), int(std::lround(rect.size.height)));
  if (CGImageRef image = source->CopyPreviewImage()) {
    drawImageRef_inRect_withOpacity(image, rect, 1.0);
    CGImageRelease(image);
  }
}

void QCamReflecterView::drawRect(NSRect dirtyRect) {
  if (!__camReflecter || !__camReflecter->IsOpen()) {
    eraseBackground_(dirtyRect);
  } else if (isPreview()) {
    const NSRect rect = aspectRatioCorrectedBounds_(bounds());
    if (__camReflecter->mPreviewSource != kPreviewSourceNone) drawRectCameraPreview_(rect);
  } else {
    eraseBackground_(dirtyRect);
    drawImageResource_inRect_withOpacity(camImagePDF(), bounds(), 0.5);
  }
  if (_dropHighlight) {
    CGContextRef context = CurrentContext();
    NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
    NSColor* rgb = tint ? tint->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nullptr;
    if (context && rgb) {
      CGContextSaveGState(context);
      CGContextSetRGBStrokeColor(context, rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(),
                                 rgb->alphaComponent());
      CGContextSetLineWidth(context, 6.0);
      CGContextStrokeRect(context, bounds());
      CGContextRestoreGState(context);
    }
  }
}

// ---- dropped files

NSDragOperation QCamReflecterView::draggingEntered(NSDraggingInfo* info) {
  CFURLRef url = CopyDraggedURL(info);
  if (!url) return NSDragOperationNone;
  CFRelease(url);
  setDropHighlight_(YES);
  return NSDragOperationCopy;
}

void QCamReflecterView::draggingExited(NSDraggingInfo*) { setDropHighlight_(NO); }

BOOL QCamReflecterView::prepareForDragOperation(NSDraggingInfo* info) {
  setDropHighlight_(NO);
  CFURLRef url = CopyDraggedURL(info);
  if (!url) return NO;
  CFRelease(url);
  return YES;
}

BOOL QCamReflecterView::performDragOperation(NSDraggingInfo* info) {
  if (info && info->draggingSource() == this) return YES;  // a drag from this view onto itself opens nothing
  CFURLRef url = CopyDraggedURL(info);
  if (!url) {
    REPORT(" code : fileURL");
    return NO;
  }
  NSString* path = PathOfFileURL(url);
  CFRelease(url);
  if (!path) return NO;
  // A command text is the application's to run, wherever it is dropped; anything else becomes this
  // camera's source.
  BOOL opened;
  if (path->pathExtension()->isEqualToString("txt"_ns))
    opened = NSApp && NSApp->openFile(path) == NSApplicationDelegateReplySuccess;
  else
    opened = openFile_(path);
  // A drop that cannot be opened is refused, so the drag source sees it fail; the user is told why once the
  // drop is over.
  if (!opened) {
    NS::Ref<NSString> failed = path;
    CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopDefaultMode, [failed] { QCamAlertOpenFailure(failed.get()); });
    CFRunLoopWakeUp(CFRunLoopGetMain());
  }
  return opened;
}

void QCamReflecterView::awakeFromNib() {
  VERIFY(import_NSUIScrubControl());
  VERIFY(import_NSUIToolButton());
  VERIFY(import_NSUIColorContentView());
  VERIFY(import_NSUILozengeView());
  VERIFY(import_NSUIMovieSlider());
  if (_movieSlider) _movieSlider->setHidden(YES);
  registerForDraggedTypes(NSArray::arrayWithObjects({NSURLPboardType}));
  if (_camController)
    _camController->setCamera(__camReflecter);
  else
    REPORT(" code : _camController");
}
