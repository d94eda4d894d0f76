/*
 * Defines the button and face classes and computes the smaller picture rectangle that the square
 * and LED faces share.
 */
#include "LumivexButtons.h"

bool import_LumivexButtons() { return import_NUCIButton() && import_NU70sHardwareButtons(); }

NS_DEFINE_CLASS(LumivexNOLEDButtonImage, c) {}
NS_DEFINE_CLASS(LumivexLargeButtonImage, c) {}
NS_DEFINE_CLASS(LumivexLEDButtonImage, c) {}
NS_DEFINE_CLASS(LumivexRoundButtonImage, c) {}
NS_DEFINE_CLASS(LumivexSquareButton, c) {}
NS_DEFINE_CLASS(LumivexLargeButton, c) {}
NS_DEFINE_CLASS(LumivexLEDButton, c) {}
NS_DEFINE_CLASS(LumivexRoundButton, c) {}
NS_DEFINE_CLASS(LumivexRoundPushButton, c) {}

namespace {

// Takes a fifth off each side length and leaves the origin alone: 100 by 50 becomes 80 by 40 at
// the same corner. An empty rectangle stays empty.
CGRect Reduced(CGRect rect) {
  rect.size.width -= 0.2 * rect.size.width;
  rect.size.height -= 0.2 * rect.size.height;
  return rect;
}

}  // namespace

CGRect LumivexNOLEDButtonImage::imageRectWithinBackgroundShapeRect(CGRect rect) const {
  return Reduced(super::imageRectWithinBackgroundShapeRect(rect));
}

CGRect LumivexLEDButtonImage::imageRectWithinBackgroundShapeRect(CGRect rect) const {
  return Reduced(super::imageRectWithinBackgroundShapeRect(rect));
}
