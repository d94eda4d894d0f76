// A still image file read into memory and drawn once, scaled to a rectangle, into a GWorld by the
// graphics importer of its format.
#pragma once

#include "QGWorld.h"
#include "QRect.h"

#include <CarbonCore/Files.h>
#include <QuickTime/GraphicsImporter.h>

class QTImageFile {
public:
  QTImageFile() = default;
  QTImageFile(const QTImageFile&) = delete;
  QTImageFile& operator=(const QTImageFile&) = delete;
  ~QTImageFile();

  // Closes an open importer and frees the image data.
  void Release();
  bool IsImageDataLoaded() const { return mImageData != nullptr && mImageDataSize != 0; }

  bool LoadImageUnixPath(const char* inImageUnixPath);
  bool LoadImageFileRef(const FSRef& imageFileRef);
  // The importer's type, the image's size and its pixel layout.
  bool LoadImageDescription(const FSRef& imageFileRef);
  // The file's bytes, all of them or none.
  bool LoadImageData(const FSRef& inImageFileRef);
  bool OpenImporterForData(Handle imageData);
  // Scales the image to width x height when asked. Images are drawn upright only: flip must be false.
  bool SetImportGWorldWithScaleFlipVertical(GWorldPtr gworld, float width, float height, bool scale, bool flip);
  bool SetImportGWorldWithScaleFlipVertical(GWorldPtr gworld, const QRect& bounds, bool scale, bool flip);
  // Draws the whole image scaled to the bounds' size at the world's origin; the data is released
  // after a successful draw, so each load gives one draw.
  bool DrawIntoGWorldScaledToBounds(QGWorld& gworld, const QRect& bounds);

  OSType mImageType = 'none';
  SInt32 mBitsPerComponent = 0;
  SInt32 mChannels = 0;
  SInt32 mWidth = 0;
  SInt32 mHeight = 0;
  ComponentInstance mImportRef = nullptr;
  Handle mImageData = nullptr;
  SInt32 mImageDataSize = 0;

private:
  void CloseImporter();
};
