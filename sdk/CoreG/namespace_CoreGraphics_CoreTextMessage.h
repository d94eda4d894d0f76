// One line of Core Text drawn centred in a rectangle: the text cards of the
// application and the plug-ins' placeholder frames.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

namespace CoreGraphics {

// A colour as calibrated RGB and alpha, each from 0 to 1.
struct ColorRGBA {
  float red, green, blue, alpha;
};

inline constexpr ColorRGBA kColorBlackOpaque = {0, 0, 0, 1};
inline constexpr ColorRGBA kColorBlueTranslucent = {0.5f, 0.5f, 1.0f, 0.5f};
inline constexpr ColorRGBA kColorWhiteOpaque = {1, 1, 1, 1};

class CoreTextMessage {
public:
  CoreTextMessage();
  ~CoreTextMessage();
  CoreTextMessage(const CoreTextMessage&) = delete;
  CoreTextMessage& operator=(const CoreTextMessage&) = delete;

  // Releases the old name and retains the new one.
  void SetFontName(CFStringRef fontName);

  // A mutable copy whose whole range carries the message's font and takes its
  // colour from the context; null when the font cannot be made. The caller
  // releases it.
  CFMutableAttributedStringRef TextByAddingStyleAttributes(CFAttributedStringRef text) const;

  // Draws the UTF-8 text as one line whose inked glyphs are centred in `rect`,
  // in the fill and stroke colours and the text drawing mode. The graphics
  // state is left as it was.
  void DrawTextInContextCenteredInRect(CGContextRef context, const char* utf8Text, CGRect rect) const;

  CFStringRef mFontName;
  CGFloat mFontSize;
  ColorRGBA mStrokeColor;
  ColorRGBA mFillColor;
  // Not used by the message's own drawing; cards that paint a background take
  // it from here.
  ColorRGBA mBackgroundColor;
  SInt32 mTextDrawingMode;
};

}  // namespace CoreGraphics
