/*
 * Redraws the title band when its text, colours, height or switch change, and overlays it on the
 * preview. The updates meet in updateLumiReflecterTitle, which passes switch and background to the
 * embedded source, clears its title image, draws and blurs the text, and then publishes the result
 * with TitleImageChanged. The source calls back through two handlers: a fresh title image leads to
 * a redraw, and a written frame to a histogram check. Preview drawing merely reads the title
 * image, so it depends on an earlier update.
 */
#include "LumiReflecterView.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstring>

bool import_LumiReflecterView() {
  return import_LumiReflecter() && import_LumiTitleDesign() && import_CIImageRenderer() && import_QCamReflecterView() &&
         import_NSUIHistogramView();
}

namespace {

// Free functions stand in for accessors, because these outlets are public fields and the class
// registration needs a getter and a setter for each.
void SetTitleText(LumiReflecterView* v, NSTextField* f) { v->_titleText = f; }
void SetTitleDesign(LumiReflecterView* v, LumiTitleDesign* d) { v->_titleDesign = d; }
void SetTitleEnable(LumiReflecterView* v, NSButton* b) { v->_titleEnable = b; }
void SetBackgroundWell(LumiReflecterView* v, NUColorWellWithTransparency* w) { v->titleBackgroundColorWell = w; }
NSTextField* TitleText(LumiReflecterView* v) { return v->_titleText; }
LumiTitleDesign* TitleDesign(LumiReflecterView* v) { return v->_titleDesign; }
NSButton* TitleEnable(LumiReflecterView* v) { return v->_titleEnable; }
NUColorWellWithTransparency* BackgroundWell(LumiReflecterView* v) { return v->titleBackgroundColorWell; }
void SetHistogramView(LumiReflecterView* v, NSUIHistogramView* h) {
  v->histogramView = h;
  // Shows the present state at once; otherwise a newly connected view would wait for the next
  // frame.
  v->updateHistogramView();
}
NSUIHistogramView* HistogramView(LumiReflecterView* v) { return v->histogramView; }

// Factor from the normalized blur amount to the filter radius: an amount of 0.5 gives radius 1.5.
constexpr float kBlurRadiusAtOne = 3.0f;
constexpr CGFloat kTitleInset = 8;
constexpr CGFloat kTitlePreviewOpacity = 0.75;

}  // namespace

// The registered names are what nib connections and selectors look up at run time, so they must
// match the outlet names and the selector strings used in awakeFromNib.
NS_DEFINE_CLASS(LumiReflecterView, c) {
  c.property("_titleText", &TitleText, &SetTitleText);
  c.property("_titleDesign", &TitleDesign, &SetTitleDesign);
  c.property("_titleEnable", &TitleEnable, &SetTitleEnable);
  c.property("titleBackgroundColorWell", &BackgroundWell, &SetBackgroundWell);
  c.property("histogramView", &HistogramView, &SetHistogramView);
  c.property("title", &LumiReflecterView::title, &LumiReflecterView::setTitle);
  c.property("titleEnabled", &LumiReflecterView::titleEnabled, &LumiReflecterView::setTitleEnabled);
  c.property("titleAttributedString", &LumiReflecterView::titleAttributedString);
  c.property("titleBackgroundColor", &LumiReflecterView::titleBackgroundColor);
  c.method("updateTitle:", &LumiReflecterView::updateTitle);
  c.method("textDidChange:", &LumiReflecterView::textDidChange);
  c.method("titleTextChanged:", &LumiReflecterView::titleTextChanged);
  c.method("titleBackgroundChanged:", &LumiReflecterView::titleBackgroundChanged);
  c.method("titleHeightChanged:", &LumiReflecterView::titleHeightChanged);
  c.method("updateLumiReflecterTitle", &LumiReflecterView::updateLumiReflecterTitle);
  c.method("destroyCIImageRendererPath", &LumiReflecterView::destroyCIImageRendererPath);
  c.method("windowBecameKeyWindow:", &LumiReflecterView::windowBecameKeyWindow);
  c.method("windowResignedKeyWindow:", &LumiReflecterView::windowResignedKeyWindow);
  c.method("oneSecondTimer", &LumiReflecterView::oneSecondTimer);
}

LumiReflecterView::~LumiReflecterView() {
  // Both handlers capture this view, and the source is a member that outlives the destructor body.
  // They are cut first, so that no callback reaches a view being torn down.
  _LumiReflecter.SetTitleImageBuiltHandler(nullptr);
  _LumiReflecter.SetFrameWrittenHandler(nullptr);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  destroyCIImageRendererPath();
}

BOOL LumiReflecterView::constructQCamReflecter() {
  // Points the base at the member, so both names mean one and the same source and the view keeps
  // its ownership.
  __camReflecter = &_LumiReflecter;
  // A new band would otherwise show only its background until the next change of the design.
  _LumiReflecter.SetTitleImageBuiltHandler([this] { updateLumiReflecterTitle(); });
  _LumiReflecter.SetFrameWrittenHandler([this] { updateHistogramView(); });
  return YES;
}

NSString* LumiReflecterView::title() const { return _titleText ? _titleText->stringValue() : ""_ns; }

// Changes the field only. The band keeps its old text until updateLumiReflecterTitle runs, and a
// null title is stored like the single blank.
void LumiReflecterView::setTitle(NSString* title) {
  if (!_titleText) return;
  _titleText->setStringValue(title && title->isEqualToString(" "_ns) ? ""_ns : (title ? title : ""_ns));
}

BOOL LumiReflecterView::titleEnabled() const {
  return _titleEnable && _titleEnable->state() == NSControlStateValueOn ? YES : NO;
}

void LumiReflecterView::setTitleEnabled(BOOL enabled) {
  // The source learns of the new state at the next updateLumiReflecterTitle, which reads the
  // button back.
  if (_titleEnable) _titleEnable->setState(enabled ? NSControlStateValueOn : NSControlStateValueOff);
}

NSAttributedString* LumiReflecterView::titleAttributedString() const {
  if (!_titleDesign) return nil;
  // A design text "Now: $(TITLE)" with the field "News" becomes "Now: News".
  return _titleDesign->titleTextByReplacingStringTokens(NSDictionary::dictionaryWithObject_forKey(title(), "$(TITLE)"_ns));
}

NSColor* LumiReflecterView::titleBackgroundColor() const {
  return titleBackgroundColorWell ? NSColorWell_AlphaHandling::colorWithAlpha(titleBackgroundColorWell) : nil;
}

void LumiReflecterView::updateTitle(id) { updateLumiReflecterTitle(); }
void LumiReflecterView::textDidChange(NSNotification*) { updateLumiReflecterTitle(); }
void LumiReflecterView::titleTextChanged(id) { updateLumiReflecterTitle(); }
void LumiReflecterView::titleBackgroundChanged(id) { updateLumiReflecterTitle(); }

void LumiReflecterView::titleHeightChanged(id) {
  // A changed factor with a canvas present rebuilds the image, and the built handler already
  // redraws the title from there.
  if (_titleDesign) _LumiReflecter.SetTitleHeightPercent(_titleDesign->titleHeight());
  // Still needed when the factor is unchanged or no canvas exists, since the handler does not run
  // then.
  updateLumiReflecterTitle();
}

void LumiReflecterView::createCIImageRendererPath(NSSize size) {
  if (_renderer) return;
  _renderer = static_cast<CIImageRenderer*>(CIImageRenderer::alloc()->initWithSizePixels(CGSizeMake(size.width, size.height)));
  if (CIFilter* blur = CIFilter::filterWithName("CIGaussianBlur"_ns)) {
    // filterWithName returns a reference the caller does not own, so it is retained to last
    // between blurs; the renderer comes owned from alloc. destroyCIImageRendererPath gives back
    // both.
    _blurFilter = static_cast<CIFilter*>(blur->retain());
    _blurFilter->setValue_forKey(NSNumber::numberWithDouble(0.5), kCIInputRadiusKey);
  }
}

void LumiReflecterView::destroyCIImageRendererPath() {
  if (_renderer) _renderer->release();
  if (_blurFilter) _blurFilter->release();
  // Cleared so that a second call releases nothing twice and createCIImageRendererPath can build
  // the pair again.
  _renderer = nullptr;
  _blurFilter = nullptr;
}

void LumiReflecterView::blurContextWithCIBlurFilterNormalValue(float n) {
  CoreGraphics::BitmapContext& titleImage = _LumiReflecter.TitleImage();
  // Without image, renderer or filter the title stays as drawn, only sharp.
  if (!titleImage.IsComplete() || !_renderer || !_blurFilter) return;
  CGImageRef image = titleImage.ConstructCGImage(nullptr);
  if (!image) return;
  {
    // Drains the temporary Core Image objects after each blur, so that they do not pile up while a
    // slider is dragged.
    NS::AutoreleasePool pool;
    // The Core Image image holds its own copy of the pixels, so the render may write over them.
    CIImage* inputImage = CIImage::imageWithCGImage(image);
    if (VERIFY(inputImage)) {
      _blurFilter->setValue_forKey(inputImage, kCIInputImageKey);
      _blurFilter->setValue_forKey(NSNumber::numberWithDouble(double(n) * kBlurRadiusAtOne), kCIInputRadiusKey);
      _renderer->renderImage_intoBitmapContext(_blurFilter->outputImage(), &titleImage);
      // The filter is kept between blurs and would otherwise hold the input image until the next
      // one.
      _blurFilter->setValue_forKey(nil, kCIInputImageKey);
    }
  }
  // ConstructCGImage handed over this reference, so each path past the null check must end here.
  CGImageRelease(image);
}

void LumiReflecterView::updateLumiReflecterTitle() {
  // Set before the early returns, so the switch takes effect even while there is no title image.
  _LumiReflecter.SetTitleEnabled(titleEnabled());
  // Must come before ClearTitleImage, which fills with this colour. Without a well the source
  // keeps the colour it has.
  if (NSColor* background = titleBackgroundColor()) _LumiReflecter.SetBackgroundColor(background);
  // This also refreshes the copy that frames use, so the returns below leave a plain background
  // band rather than the previous title.
  _LumiReflecter.ClearTitleImage();
  CoreGraphics::BitmapContext& titleImage = _LumiReflecter.TitleImage();
  if (!titleImage.mContext) return;
  // Keeps the text 8 pixels off the left and right edges: a band 640 wide leaves 624 for text, at
  // full height.
  const CGRect rect = CGRectInset(CGRectMake(0, 0, CGFloat(titleImage.mImageWidth), CGFloat(titleImage.mImageHeight)),
                                  kTitleInset, 0);
  NSAttributedString* text = titleAttributedString();
  if (!text) return;
  LumiTitleDesign::drawAttributedString_pageRect_text(titleImage.mContext, rect, text);
  createCIImageRendererPath(NSMakeSize(CGFloat(titleImage.mImageWidth), CGFloat(titleImage.mImageHeight)));
  blurContextWithCIBlurFilterNormalValue(_titleDesign ? _titleDesign->titleBlurAmountNormal() : 0);
  // Comes after both drawing and blur, because those touch the premultiplied image alone and
  // frames would still get the bare background.
  _LumiReflecter.TitleImageChanged();
  setNeedsDisplay(YES);
}

void LumiReflecterView::drawRectCameraPreview_(NSRect rect) {
  QCamReflecterView::drawRectCameraPreview_(rect);
  const SInt32 kind = _LumiReflecter.GetSource();
  // The range test also shuts out source values outside the known kinds. drawRect repeats the same
  // condition for its own path.
  if (kind != kReflecterSourceCamera && kind >= kReflecterSourceNone && kind <= kReflecterSourceMovie)
    drawRectTitlePreview(rect);
}

void LumiReflecterView::drawRect(NSRect dirtyRect) {
  QCamReflecterView::drawRect(dirtyRect);
  // The base draws the preview in the corrected bounds; the title preview goes over it.
  if (__camReflecter && __camReflecter->IsOpen() && isPreview() && __camReflecter->mPreviewSource != kPreviewSourceNone) {
    const SInt32 kind = _LumiReflecter.GetSource();
    if (kind != kReflecterSourceCamera && kind >= kReflecterSourceNone && kind <= kReflecterSourceMovie)
      drawRectTitlePreview(aspectRatioCorrectedBounds_(bounds()));
  }
}

void LumiReflecterView::drawRectTitlePreview(NSRect rect) {
  if (!_LumiReflecter.IsTitleEnabled() || !_LumiReflecter.HasTitleImage()) return;
  CGImageRef image = _LumiReflecter.TitleImage().ConstructCGImage(nullptr);
  if (!image) return;
  // Uses the rule that sizes the band in frames, so the preview shows the same proportion: a rect
  // 300 high gets a band of 100 at the default factor and divisor. The image is scaled to fit it.
  const NSRect band = NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width,
                                 _LumiReflecter.GetTitleHeight(float(rect.size.height)));
  drawImageRef_inRect_withOpacity(image, band, kTitlePreviewOpacity);
  CGImageRelease(image);
}

void LumiReflecterView::awakeFromNib() {
  QCamReflecterView::awakeFromNib();
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  // A nil object means notifications from every window, not just the one holding this view. The
  // destructor removes the registration.
  center->addObserver_selector_name_object(this, "windowBecameKeyWindow:"_sel, NSWindowDidBecomeKeyNotification, nil);
  center->addObserver_selector_name_object(this, "windowResignedKeyWindow:"_sel, NSWindowDidResignKeyNotification, nil);
  // The outlets are connected by now, so the first title can be drawn from their values.
  updateLumiReflecterTitle();
}

void LumiReflecterView::updateHistogramView() {
  if (!histogramView) return;
  // Refers to the source's live state. The comparison below is bytewise and needs both sides to be
  // the same plain structure.
  const NSUIHistogramView::Histogram& state = _LumiReflecter.mCameraHistogram;
  // Most frames leave the state as it was (no low light): no repaint for those.
  if (std::memcmp(&histogramView->histogram(), &state, sizeof state) == 0) return;
  histogramView->setHistogram(state);
}
