// Uploads from the application's pixel sources.
#include "NSOGLTextureBase.h"

#include "namespace_OpenGL_CGLContextState.h"
#include "namespace_OpenGL_FlushFn.h"

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSOpenGL.h>
#include <AppKit/NSView.h>
#include <CocoaX/CocoaGraphics/NSBitmapImageRep_NSGraphicsContext.h>
#include <Foundation/NSException.h>
#include <CoreG/Q_2vuy_row.h>
#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

#include <cstring>
#include <vector>

namespace {

void Drain() { namespace_OpenGL_DrainErrors(); }

// A VERIFY report quoting the call as the log has always shown it.
#define VERIFY_QUOTING(expression, quoted) \
  _CoreMachDebugVerify(bool(expression), __func__, __FILE__, __LINE__, " code : " quoted)

constexpr uint32_t k2vuyPixelFormat = '2vuy';
constexpr uint32_t kYuvsPixelFormat = 'yuvs';

// Binds the texture for an upload on the current context and puts the previous binding back.
class UploadFrame {
public:
  // Any target other than GL_TEXTURE_2D is taken to be a rectangle texture when the old binding is
  // queried. Errors left by earlier code are drained here, so an upload that checks glGetError
  // afterwards sees its own errors.
  UploadFrame(uint32_t target, uint32_t name) : mTarget(target) {
    glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE_ARB, &mSaved);
    Drain();
    glBindTexture(target, name);
    Drain();
  }
  // Needs the same context current as in the constructor, so a frame must be closed before the
  // context guard around it ends.
  ~UploadFrame() {
    glBindTexture(mTarget, GLuint(mSaved));
    Drain();
  }

private:
  uint32_t mTarget;
  GLint mSaved = 0;
};

// How glTexImage2D has to read one source pixel; bytesPerPixel also drives the row arithmetic in
// uploadPixelData.
struct SourceFormat {
  GLenum format;
  GLenum type;
  int bytesPerPixel;
};

// The GL layout of a chunky 8-bit source, or none.
bool ChooseFormat(int bitsPerPixel, int samplesPerPixel, bool hasAlpha, bool alphaFirst, SourceFormat* chosen) {
  // Bits and samples are tested together, which keeps deeper samples out: 48 bits with 3 samples
  // matches no branch and returns false. A pixel of 32 bits with 3 samples has a spare byte and
  // takes the same layout as one with 4 samples.
  if (bitsPerPixel == 8 && samplesPerPixel == 1 && !hasAlpha) {
    *chosen = {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
  } else if (bitsPerPixel == 16 && samplesPerPixel == 2 && hasAlpha) {
    *chosen = {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2};  // grey, then alpha (alpha first is swapped)
  } else if (bitsPerPixel == 24 && samplesPerPixel == 3 && !hasAlpha) {
    *chosen = {GL_RGB, GL_UNSIGNED_BYTE, 3};
  } else if (bitsPerPixel == 32 && (samplesPerPixel == 4 || samplesPerPixel == 3)) {
    // A R G B in memory reads as BGRA packed 8_8_8_8; R G B A directly.
    *chosen = alphaFirst ? SourceFormat{GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4} : SourceFormat{GL_RGBA, GL_UNSIGNED_BYTE, 4};
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Converts the whole image on the CPU and uploads the result. The caller must have made a context
// current and bound this texture, as both public 2vuy methods do through UploadFrame.
BOOL NSOGLTextureBase::upload2vuyRows(const void* pixels, size_t rowBytes, uint32_t pixelFormat) {
  if (pixelFormat != k2vuyPixelFormat && pixelFormat != kYuvsPixelFormat) return NO;
  if (mTextureTarget != GL_TEXTURE_RECTANGLE_ARB || mTextureWidth == 0 || mTextureHeight == 0) return NO;
  const size_t width = mTextureWidth, height = mTextureHeight;
  // Two neighbouring pixels share one pair of colour samples in 4 bytes, so the width must be even
  // and a row takes 2 bytes per pixel: 640 pixels need at least 1280 bytes.
  if (width % 2 != 0 || rowBytes < width * 2) return NO;
  // The frame converters' coefficients, not the GL's: ARGB rows, uploaded as BGRA packed 8_8_8_8.
  std::vector<uint8_t>& argb = mConvertedRows;
  // The buffer is a member, so a stream of equal frames reuses its storage. A 640 by 480 frame
  // takes 640 * 480 * 4 = 1228800 bytes.
  argb.resize(width * height * 4);
  // One scratch row, needed for yuvs alone; it stays empty for 2vuy.
  std::vector<uint8_t> reordered(pixelFormat == kYuvsPixelFormat ? width * 2 : 0);
  const auto convert = Q_2vuy_Rows().m2vuy_to_ARGB;
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* source = static_cast<const uint8_t*>(pixels) + row * rowBytes;
    if (pixelFormat == kYuvsPixelFormat) {
      // The converter reads 2vuy byte order, so a yuvs row is reordered first. That happens in the
      // scratch row, which leaves the caller's pixels untouched.
      Q_2vuy_row::Row_yuvs_to_2vuy_C(source, reordered.data(), int(width));
      source = reordered.data();
    }
    // Source rows step by rowBytes, which may include padding, while converted rows lie back to
    // back at width * 4.
    convert(source, argb.data() + row * width * 4, int(width));
  }
  glTexParameterf(mTextureTarget, GL_TEXTURE_PRIORITY, 0.0f);
  // Alignment 1 and row length 0 tell GL that the converted rows follow each other without gaps.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Frame after frame the texture keeps its size and format: only its pixels are replaced.
  GLint shownWidth = 0, shownHeight = 0, shownFormat = 0;
  // The queries describe the bound texture's level 0. A level without storage reports 0 by 0 and
  // so takes the glTexImage2D branch, which allocates it.
  glGetTexLevelParameteriv(mTextureTarget, 0, GL_TEXTURE_WIDTH, &shownWidth);
  glGetTexLevelParameteriv(mTextureTarget, 0, GL_TEXTURE_HEIGHT, &shownHeight);
  glGetTexLevelParameteriv(mTextureTarget, 0, GL_TEXTURE_INTERNAL_FORMAT, &shownFormat);
  if (size_t(shownWidth) == width && size_t(shownHeight) == height && shownFormat == GL_RGBA8)
    glTexSubImage2D(mTextureTarget, 0, 0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                    argb.data());
  else
    glTexImage2D(mTextureTarget, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                 argb.data());
  // Reading until GL_NO_ERROR both detects a failure and leaves no error flag behind for the next
  // caller.
  bool uploaded = true;
  while (glGetError() != GL_NO_ERROR) uploaded = false;
  return uploaded;
}

BOOL NSOGLTextureBase::textureUpdateFrom_2vuy_data_rowBytes_pixelFormat(const void* pixels, size_t rowBytes,
                                                                        uint32_t pixelFormat) {
  if (!pixels || rowBytes == 0) return NO;
  OpenGL::CGLContextState guard;
  if (!guard.context()) return NO;
  BOOL uploaded;
  {
    UploadFrame frame(mTextureTarget, mTextureName);
    uploaded = upload2vuyRows(pixels, rowBytes, pixelFormat);
  }
  // The flag is cleared after success alone; a failed upload leaves it as it was.
  if (uploaded) setTextureUpdateNeeded(NO);
  return uploaded;
}

// Takes rows without padding. The conversion reads them on the CPU, so pixels must be a readable
// address and not an offset into a GL buffer.
BOOL NSOGLTextureBase::textureUpdateFrom_2vuy_data_PBO_pixelFormat(const void* pixels, uint32_t pixelFormat) {
  if (!pixels) return NO;
  OpenGL::CGLContextState guard;
  if (!guard.context()) return NO;
  BOOL uploaded;
  {
    UploadFrame frame(mTextureTarget, mTextureName);
    // The row size is derived from the texture: width 640 gives 1280 bytes, exactly the least that
    // upload2vuyRows accepts.
    uploaded = upload2vuyRows(pixels, size_t(mTextureWidth) * 2, pixelFormat);
  }
  if (uploaded) setTextureUpdateNeeded(NO);
  return uploaded;
}

// Uploads straight from the caller's memory when GL can step over the row padding by itself, and
// from a packed copy otherwise. The texture image is respecified at the current texture size,
// whatever it held before.
BOOL NSOGLTextureBase::uploadPixelData(const void* pixelData, size_t rowBytes, int bitsPerPixel, int samplesPerPixel,
                                       BOOL hasAlpha, BOOL alphaFirst) {
  if (!VERIFY(pixelData) || !VERIFY(rowBytes)) return NO;
  const void* const pixels = pixelData;
  OpenGL::CGLContextState guard;
  if (!guard.context()) return NO;
  SourceFormat source;
  if (!ChooseFormat(bitsPerPixel, samplesPerPixel, hasAlpha, alphaFirst, &source)) {
    VERIFY(0);
    return NO;
  }
  const size_t tight = size_t(mTextureWidth) * source.bytesPerPixel;
  if (rowBytes < tight) return NO;  // rows shorter than the texture would be read past their end
  std::vector<uint8_t> packed;
  const void* rows = pixels;
  GLint rowLength = 0;
  // GL_LUMINANCE_ALPHA expects grey before alpha, so the opposite order has to go through the
  // copy, where the bytes can be swapped.
  const bool alphaThenGrey = source.format == GL_LUMINANCE_ALPHA && alphaFirst;
  // GL counts the row length in whole pixels. For RGB at width 100 the tight row is 300 bytes: 303
  // bytes per row become a row length of 101, while 304 does not divide by 3 and is repacked.
  if (rowBytes % source.bytesPerPixel == 0 && !alphaThenGrey) {
    rowLength = GLint(rowBytes / source.bytesPerPixel);
  } else {
    // The copy drops the padding, so rowLength stays 0, which GL reads as "rows as long as the
    // image is wide".
    packed.resize(tight * mTextureHeight);
    for (size_t row = 0; row < mTextureHeight; ++row)
      std::memcpy(packed.data() + row * tight, static_cast<const uint8_t*>(pixels) + row * rowBytes, tight);
    // The swap works on the copy, so the source bitmap keeps its own byte order.
    if (alphaThenGrey)
      for (size_t at = 0; at + 1 < packed.size(); at += 2) std::swap(packed[at], packed[at + 1]);
    rows = packed.data();
  }
  bool uploaded = true;
  {
    UploadFrame frame(mTextureTarget, mTextureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexImage2D(mTextureTarget, 0, GL_RGBA, GLsizei(mTextureWidth), GLsizei(mTextureHeight), 0, source.format,
                 source.type, rows);
    while (glGetError() != GL_NO_ERROR) uploaded = false;
    // Pixel store settings belong to the context and outlive this upload; a row length left behind
    // would skew later uploads that expect tight rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  if (uploaded) setTextureUpdateNeeded(NO);
  return uploaded;
}

BOOL NSOGLTextureBase::textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(
    const void* pixelData, size_t pixelDataRowBytes, int bitsPerPixel, int samplesPerPixel, BOOL hasAlpha) {
  // Raw pixel data carries no format flags, so alpha is taken to come last.
  return uploadPixelData(pixelData, pixelDataRowBytes, bitsPerPixel, samplesPerPixel, hasAlpha, NO);
}

BOOL NSOGLTextureBase::textureUpdateFromBitmapData(NSBitmapImageRep* bitmap) {
  if (!bitmap) return NO;
  // Compares pixel counts, not the bitmap's size in points, because the upload copies pixel for
  // pixel.
  if (uint32_t(bitmap->pixelsWide()) == mTextureWidth && uint32_t(bitmap->pixelsHigh()) == mTextureHeight)
    return textureUpdateFromBitmapDataSameSize(bitmap);
  return textureUpdateFromBitmapDataResize(bitmap);
}

BOOL NSOGLTextureBase::textureUpdateFromBitmapDataSameSize(NSBitmapImageRep* bitmap) {
  if (!VERIFY(bitmap)) return NO;
  // ChooseFormat sees only bit and sample counts and cannot tell floating point from integer
  // samples, so such bitmaps are refused here.
  const bool fFloatingPoint = bitmap->bitmapFormat() & NSBitmapFormatFloatingPointSamples;
  if (!VERIFY_QUOTING(fFloatingPoint == false, "fFloatingPoint==false")) return NO;
  BOOL result = uploadPixelData(bitmap->bitmapData(), size_t(bitmap->bytesPerRow()), int(bitmap->bitsPerPixel()),
                                int(bitmap->samplesPerPixel()), bitmap->hasAlpha(),
                                (bitmap->bitmapFormat() & NSBitmapFormatAlphaFirst) != 0);
  VERIFY_QUOTING(result,
                 "result = [self textureUpdateFromPixelData:pixelData rowBytes:pixelDataRowBytes "
                 "bitsPerPixel:bitsPerPixel samplesPerPixel:samplesPerPixel hasAlpha:hasAlpha]");
  return result;
}

// Scales by drawing: the bitmap goes into an image of its own pixel size, the image is resized to
// the texture, and the drawn result is read back as a new bitmap for the same-size upload.
BOOL NSOGLTextureBase::textureUpdateFromBitmapDataResize(NSBitmapImageRep* bitmap) {
  if (!bitmap) return NO;
  NSImage* image =
      NSImage::alloc()->initWithSize(NSMakeSize(CGFloat(bitmap->pixelsWide()), CGFloat(bitmap->pixelsHigh())));
  if (!image) return NO;
  image->addRepresentation(bitmap);
  image->setScalesWhenResized(YES);
  image->setSize(textureSize());
  // Stays nil if drawing throws before the read-back, and the method then returns NO after
  // releasing the image.
  NSBitmapImageRep* resizedBitmap = nil;
  try {
    image->lockFocus();
    resizedBitmap = NSBitmapImageRep::alloc()->initWithFocusedViewRect(
        NSMakeRect(0, 0, CGFloat(mTextureWidth), CGFloat(mTextureHeight)));
    image->unlockFocus();
  } catch (const NS::Exception&) {
    // Drawing failed: nothing to upload.
  }
  BOOL result = NO;
  if (resizedBitmap) {
    result = textureUpdateFromBitmapDataSameSize(resizedBitmap);
    // The bitmap came from alloc and is owned here; the upload has finished with its pixels by
    // now.
    resizedBitmap->release();
  }
  image->release();
  return result;
}

// Scales through the bitmap category onto a black background instead of drawing through an
// NSImage. The returned bitmap is not released here, unlike the one made with alloc in the other
// resize method.
BOOL NSOGLTextureBase::textureUpdateFromBitmapDataResize_NewVersionDoesNotWorkWithMasks(NSBitmapImageRep* bitmap) {
  NSBitmapImageRep* resizedBitmap = NSBitmapImageRep_category_NSGraphicsContext::
      bitmapImageRepWithBitmap_withSizePixels_backgroundColor(bitmap, textureSize(), NSColor::blackColor());
  if (!resizedBitmap) return NO;
  BOOL result = textureUpdateFromBitmapDataSameSize(resizedBitmap);
  VERIFY_QUOTING(result, "result = [self textureUpdateFromBitmapDataSameSize:resizedBitmap]");
  return result;
}

BOOL NSOGLTextureBase::textureUpdateFromViewContents_textureContext(NSView* view, NSOpenGLContext* context) {
  if (!view) return NO;
  const NSRect bounds = view->bounds();
  // The view's size is cut to whole numbers before comparing, so a width of 640.5 matches a
  // texture of 640.
  if (uint32_t(bounds.size.width) != mTextureWidth || uint32_t(bounds.size.height) != mTextureHeight) return NO;
  OpenGL::CGLContextState guard(context);
  // Texture names mean something only within their share group. The upload therefore goes ahead
  // only if the context asked for is really the current one.
  if (!context || !guard.context() || CGLGetCurrentContext() != guard.context()) return NO;
  {
    UploadFrame frame(mTextureTarget, mTextureName);
    context->createTexture_fromView_internalFormat(mTextureTarget, view, GL_RGBA);
    Drain();
  }
  setTextureUpdateNeeded(NO);
  return YES;
}

bool import_NSOGLTextureBase_textureUpdate() { return true; }
