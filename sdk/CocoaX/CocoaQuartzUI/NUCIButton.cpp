/*
 * Turns a button name into two drawn faces and paints the one for the current state. Decoding, a
 * new title and a new image all lead to setButtonImageName, which has both faces drawn, then
 * records the name and asks for a redraw. Drawing converts the state's face to a Core Image
 * picture and runs it through that state's filter and the crop. Faces, filters and name are owned
 * fields, written through store and read by getters under the same lock.
 */
#include "NUCIButton.h"

#include <CoreX/CoreMachDebugLog.h>
#include <Foundation/NSPropertySetters.h>

bool import_NUCIButton() { return import_NUCISquishyButton() && import_NUCIButtonImage(); }

NS_DEFINE_CLASS(NUCIButton, c) {
  c.property("buttonImageName", &NUCIButton::buttonImageName, &NUCIButton::setButtonImageName);
  c.method("setTitle:", &NUCIButton::setTitle);
}
NS_DEFINE_CLASS(NUCIRoundButton, c) {}
NS_DEFINE_CLASS(NUCIRoundRectButton, c) {}
NS_DEFINE_CLASS(NUCIRoundGradientButton, c) {}
NS_DEFINE_CLASS(NUCIRoundRectGradientButton, c) {}
NS_DEFINE_CLASS(NU70sHardwareRecordButton, c) {}
NS_DEFINE_CLASS(NU70sHardwareRecordButtonWithSquareLight, c) {}
NS_DEFINE_CLASS(NU70sHardwareSquareButton, c) {}
NS_DEFINE_CLASS(NU70sHardwareSquareButtonWithGreenLED, c) {}
NS_DEFINE_CLASS(NU70sHardwareRoundButton, c) {}

template <class T>
void NUCIButton::store(T*& field, T* value) const {
  // The field's reference is the one the destructor releases, so a plain assignment to a field
  // would unbalance it.
  NS::SetRetainedAtomic(mLock, field, value);
}

NUCIButton::~NUCIButton() {
  for (NSObject* o : std::initializer_list<NSObject*>{_buttonOnStateFilter, _buttonOffStateFilter, _buttonCropFilter,
                                                      _buttonName, _buttonOffImage, _buttonOnImage})
    if (o) o->release();
}

id NUCIButton::initWithCoder(NSCoder* coder) {
  if (!NUCISquishyButton::initWithCoder(coder)) return nil;
  // The title must be held before setButtonCellAttributes, which blanks the cell's title; read
  // afterwards, the face name would be lost.
  NS::Ref<NSString> title(NSButton::title());
  setButtonCellAttributes();
  setButtonImageName(title);
  return this;
}

BOOL NUCIButton::clearButtonCellAttributes(NSButtonCell* buttonCell) {
  if (!VERIFY(buttonCell)) return NO;
  buttonCell->setBezelStyle(NSBezelStyleShadowlessSquare);
  buttonCell->setImagePosition(NSImageOnly);
  buttonCell->setBezeled(NO);
  buttonCell->setBordered(NO);
  buttonCell->setTitle(""_ns);
  buttonCell->setHighlightsBy(NSNoCellMask);
  buttonCell->setShowsStateBy(NSNoCellMask);
  buttonCell->setCellAttribute_to(NSCellLightsByBackground, 0);
  buttonCell->setCellAttribute_to(NSCellLightsByGray, 0);
  buttonCell->setCellAttribute_to(NSCellLightsByContents, 0);
  return YES;
}

void NUCIButton::setButtonCellAttributes() {
  NSButtonCell* cell = buttonCell();
  clearButtonCellAttributes(cell);
  if (!cell) return;
  // Clearing has just switched off every visual response; these two let the cell swap to its
  // alternate image.
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
  cell->setCellAttribute_to(NSCellChangesContents, 1);
}

void NU70sHardwareSquareButton::setButtonCellAttributes() {
  clearButtonCellAttributes(buttonCell());
  // Comes after clearing because setButtonType writes the highlight and state masks itself; the
  // other order would wipe them.
  setButtonType(NSButtonTypeMomentaryChange);
}

NSString* NUCIButton::buttonName() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _buttonName;
}

BOOL NUCIButton::isButtonNamed(NSString* name) const {
  NSString* current = buttonName();
  // Nil on either side is no match, so a nil name gets past the early return in
  // setButtonImageName.
  return current && name && current->caseInsensitiveCompare(name) == NSOrderedSame;
}

void NUCIButton::setButtonImageName(NSString* name) {
  if (isButtonNamed(name)) return;
  // With a nil name this draws nothing: the old faces stay and just the stored name is cleared.
  setButtonCellImages(name);
  store(_buttonName, name ? static_cast<NSString*>(name->copy()->autorelease()) : nil);
  setNeedsDisplay(YES);
}

void NUCIButton::setTitle(NSString* title) { setButtonImageName(title); }

void NUCIButton::setImage(NSImage* image) {
  NSString* name = image ? image->name() : nil;
  if (!isButtonNamed(name)) setButtonImageName(name);
}

void NUCIButton::setButtonCellImages(NSString* imageName) {
  if (!VERIFY(imageName)) return;
  Class C = buttonImageClass();
  // The faces are fixed to the frame size of this moment; setting the same name after a resize
  // returns early and does not redraw them.
  NSSize size = frame().size;
  NUCIButtonImage* off = NUCIButtonImage::imageNamed_sizePixels_forState(C, imageName, size, 0);
  // The template argument is spelled out because field and value have different pointer types, so
  // deduction would fail.
  store<NSImage>(_buttonOffImage, off);
  if (off && buttonCell()) buttonCell()->setImage(off);
  // The prototype is owned, hence Adopt. It is null when C is not a face class, and then both
  // filters become nil.
  NS::Ref<NUCIButtonImage> prototype = NS::Ref<NUCIButtonImage>::Adopt(NUCIButtonImage::classPrototype(C));
  store(_buttonOffStateFilter, prototype ? prototype->filterWithDefaultsForState(0) : nil);
  NUCIButtonImage* on = NUCIButtonImage::imageNamed_sizePixels_forState(C, imageName, size, 1);
  store<NSImage>(_buttonOnImage, on);
  if (on && buttonCell()) buttonCell()->setAlternateImage(on);
  store(_buttonOnStateFilter, prototype ? prototype->filterWithDefaultsForState(1) : nil);
  store(_buttonCropFilter, cropFilterForSize(size));
  if (prototype) setSquishyAmountNormal(prototype->recommendedSquishiness());
}

CIFilter* NUCIButton::cropFilterForSize(NSSize size) {
  CIFilter* crop = CIFilter::filterWithName("CICrop"_ns);
  if (!crop) return nil;
  crop->setDefaults();
  // For a 64 by 48 button the rectangle is (0, 0, 64, 48), which cuts off glow spreading past the
  // face.
  crop->setValue_forKey(CIVector::vectorWithX_Y_Z_W(0, 0, size.width, size.height), "inputRectangle"_ns);
  return crop;
}

CIImage* NUCIButton::coreImageWithNSImage(NSImage* image) {
  NSData* tiff = image ? image->TIFFRepresentation() : nil;
  return NUCIFlippedImage(tiff ? CIImage::imageWithData(tiff) : nil);
}

CIImage* NUCIButton::buttonImageForState(NSInteger state) const {
  // Any state but 1, the mixed state -1 included, shows the off face.
  NSImage* face = state == 1 ? buttonOnImage() : buttonOffImage();
  return face ? coreImageWithNSImage(face) : nil;
}

CIImage* NUCIButton::filteredButtonImageForState(NSInteger state) const {
  CIImage* image = buttonImageForState(state);
  if (!image) return nil;
  CIFilter* filter = state == 1 ? buttonOnStateFilter() : buttonOffStateFilter();
  if (!filter) return image;
  filter->setValue_forKey(image, kCIInputImageKey);
  CIFilter* crop = buttonCropFilter();
  if (!crop) return filter->outputImage();
  crop->setValue_forKey(filter->valueForKey(kCIOutputImageKey), kCIInputImageKey);
  return crop->outputImage();
}

CIFilter* NUCIButton::buttonOnStateFilter() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _buttonOnStateFilter;
}
CIFilter* NUCIButton::buttonOffStateFilter() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _buttonOffStateFilter;
}
CIFilter* NUCIButton::buttonCropFilter() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _buttonCropFilter;
}
NSImage* NUCIButton::buttonOffImage() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _buttonOffImage;
}
NSImage* NUCIButton::buttonOnImage() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _buttonOnImage;
}

void NUCIButton::drawRect(NSRect rect) {
  if (isMouseDownCaptured()) return NUCISquishyButton::drawRect(rect);
  // The face fills the bounds whatever part rect asks for; drawing into rect would squeeze it into
  // the area being refreshed.
  drawCIImage_inRect(filteredButtonImageForState(state()), bounds());
}
