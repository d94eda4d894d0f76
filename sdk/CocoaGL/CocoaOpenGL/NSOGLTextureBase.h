// NSOGLTextureBase: one GL texture (two-dimensional or rectangle) with its size, the texture-coordinate
// range a quad samples it with, an update-needed flag and an optional recursive lock; and the uploads
// from the application's pixel sources (category textureUpdate).
//
// A texture belongs to the share group of the context current when it was made; it is deleted there
// (under that context) whichever context is current when it goes.
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSGeometry.h>
#include <OpenGL/OpenGL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class NSBitmapImageRep;
class NSOpenGLContext;
class NSView;
class NSOGLNormalQuadMatrixBase;

constexpr uint32_t kNSOGLTextureNoName = 0xFFFFFFFFu;

class NSOGLTextureBase : public NSObject {
  NS_DECLARE_CLASS(NSOGLTextureBase, NSObject)

public:
  ~NSOGLTextureBase() override;

  id init() override;  // GL_TEXTURE_2D, 0 x 0
  NSOGLTextureBase* initWithTextureTarget_textureWidth_textureHeight(uint32_t target, uint32_t width, uint32_t height);
  NSOGLTextureBase* initWithTextureTarget_textureWidth_textureHeight_openGLContext(uint32_t target, uint32_t width,
                                                                                  uint32_t height, id context);
  NSOGLTextureBase* initWithTextureName_textureTarget_textureWidth_textureHeight_needsUpdate(
      uint32_t name, uint32_t target, uint32_t width, uint32_t height, BOOL needsUpdate);

  uint32_t textureTarget() const { return mTextureTarget; }
  uint32_t textureName() const { return mTextureName; }
  void setTextureName(uint32_t name) { mTextureName = name; }
  uint32_t textureWidth() const { return mTextureWidth; }
  void setTextureWidth(uint32_t width) { mTextureWidth = width; }
  uint32_t textureHeight() const { return mTextureHeight; }
  void setTextureHeight(uint32_t height) { mTextureHeight = height; }
  BOOL textureUpdateNeeded() const { return mTextureUpdateNeeded; }
  void setTextureUpdateNeeded(BOOL needed) { mTextureUpdateNeeded = needed; }
  BOOL isDirty() const { return textureUpdateNeeded(); }
  void setDirty(BOOL dirty) { setTextureUpdateNeeded(dirty); }
  BOOL flipVertical() const { return mFlipVertical; }
  void setFlipVertical(BOOL flip) { mFlipVertical = flip; }
  BOOL flipHorizontal() const { return mFlipHorizontal; }
  void setFlipHorizontal(BOOL flip) { mFlipHorizontal = flip; }

  NSSize textureSize() const;
  float targetTextureCoordSMin() const { return 0; }
  float targetTextureCoordTMin() const { return 0; }
  float targetTextureCoordSMax() const;
  float targetTextureCoordTMax() const;
  virtual float textureCoordSMin() const;
  virtual float textureCoordSMax() const;
  virtual float textureCoordTMin() const;
  virtual float textureCoordTMax() const;

  // GL set-up on the current context (nothing without one), under its CGL lock.
  void createTextureID();
  virtual void initTextureProperties();
  BOOL textureUpdateNull();
  static void textureClampToTransparentBorder_context(NSOGLTextureBase* texture, CGLContextObj context);
  // Loads the quad matrix's texture transform (the identity for nil) into the current matrix; the
  // caller selects the texture matrix.
  void textureWithMatrix(NSOGLNormalQuadMatrixBase* matrix);

  virtual BOOL textureUpdate();
  BOOL textureUpdateDefault();
  BOOL textureUpdateTransparent_GL_RGBA();
  BOOL textureUpdate_(id object);
  BOOL textureUpdateWithTime(double time);

  // The context the name was made in (its share group owns the texture), or null.
  CGLContextObj ownerContext() const { return mOwnerContext; }

  void lock();
  BOOL tryLock();
  void unlock();

  // Uploads (category textureUpdate). A '2vuy' or 'yuvs' frame is converted with the frame
  // converters' coefficients; rows are `rowBytes` apart. An upload that does not happen answers NO
  // and leaves the update-needed flag as it was.
  BOOL textureUpdateFrom_2vuy_data_rowBytes_pixelFormat(const void* pixels, size_t rowBytes, uint32_t pixelFormat);
  BOOL textureUpdateFrom_2vuy_data_PBO_pixelFormat(const void* pixels, uint32_t pixelFormat);
  BOOL textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(const void* pixels, size_t rowBytes,
                                                                                  int bitsPerPixel, int samplesPerPixel,
                                                                                  BOOL hasAlpha);
  // A bitmap of another size is scaled to the texture's size first.
  BOOL textureUpdateFromBitmapData(NSBitmapImageRep* bitmap);
  BOOL textureUpdateFromBitmapDataSameSize(NSBitmapImageRep* bitmap);
  BOOL textureUpdateFromBitmapDataResize(NSBitmapImageRep* bitmap);
  BOOL textureUpdateFromBitmapDataResize_NewVersionDoesNotWorkWithMasks(NSBitmapImageRep* bitmap);
  // The view's contents, upright, on the given context; NO unless the view's bounds (whole points) are
  // the texture's size.
  BOOL textureUpdateFromViewContents_textureContext(NSView* view, NSOpenGLContext* context);

private:
  BOOL uploadPixelData(const void* pixels, size_t rowBytes, int bitsPerPixel, int samplesPerPixel, BOOL hasAlpha,
                       BOOL alphaFirst);
  BOOL upload2vuyRows(const void* pixels, size_t rowBytes, uint32_t pixelFormat);
  std::vector<uint8_t> mConvertedRows;  // the last '2vuy' upload's ARGB rows, kept for the next one

  uint32_t mTextureTarget = 0;
  uint32_t mTextureName = kNSOGLTextureNoName;
  uint32_t mTextureWidth = 0;
  uint32_t mTextureHeight = 0;
  BOOL mTextureUpdateNeeded = NO;
  BOOL mFlipVertical = NO;
  BOOL mFlipHorizontal = NO;
  CGLContextObj mOwnerContext = nullptr;  // retained: the context the name was made in
  std::mutex mOptionalMutexGuard;
  std::unique_ptr<std::recursive_mutex> mOptionalMutex;
};

bool import_NSOGLTextureBase();
bool import_NSOGLTextureBase_textureUpdate();
