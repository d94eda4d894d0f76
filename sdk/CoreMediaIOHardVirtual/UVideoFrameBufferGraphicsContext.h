// An 'ARGB' frame with a Quartz bitmap context over its pixels, for drawing placeholder cards: a
// background colour and one line of centred text. Every drawing operation takes the frame's lock
// with a try-lock and does nothing while another thread holds it.
#pragma once

#include <CoreG/namespace_CoreGraphics_BitmapContext.h>
#include <CoreG/namespace_CoreGraphics_CoreTextMessage.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase.h>

namespace UVideoFrameBuffer {

class GraphicsContext : public Base, private CoreGraphics::CoreTextMessage {
public:
  GraphicsContext() = default;
  ~GraphicsContext() override;

  using Base::Construct;
  // A frame of the size (truncated) in 'ARGB' with canonical row bytes whose memory is a bitmap
  // context's, with the default card properties and erased to the background. False for a size
  // without pixels or too large for the format, or while the frame is busy.
  bool Construct(CGSize size) override;
  // Releases the bitmap and empties the frame (not while the frame is busy).
  void Destruct();

  // The whole frame in the background colour.
  void EraseBackground();
  // The whole frame transparent black.
  void EraseBackgroundTransparent();
  // One line of UTF-8 text centred in the frame, in the text colour.
  void DrawTextCentered(const char* text);
  // The same in the bottom third of the picture.
  void DrawTextCenteredLowerThird(const char* text);
  // Background (0.05, 0.05, 0.05, 1), text (0.1, 0.1, 0.1, 1), font "Gill Sans".
  void SetDefaultDrawTextProperties();

protected:
  void DrawTextCenteredInRect(const char* text, CGRect rect);

  CoreGraphics::BitmapContext mBitmapContext;
};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferGraphicsContext();
