// CIImage: an image as a recipe (pixels, transforms, filters) that is evaluated only when a CIContext
// renders part of it. Coordinates have their origin at the bottom left, y up, in pixels. Pixels are
// read when an image is made from them; the filters applied to it run at render time.
#pragma once

#include "CIFormat.h"

#include <CoreGraphics/CoreGraphics.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <Foundation/Foundation.h>

#include <memory>

namespace CI {
class Node;
}

class CIImage : public NSObject {
  NS_DECLARE_CLASS(CIImage, NSObject)

public:
  // Autoreleased; nil when there are no pixels to read.
  static CIImage* imageWithCGImage(CGImageRef image);
  static CIImage* imageWithData(NSData* data);  // TIFF data
  static CIImage* imageWithBitmapData_bytesPerRow_size_format_colorSpace(NSData* data, size_t bytesPerRow,
                                                                         CGSize size, CIFormat format,
                                                                         CGColorSpaceRef colorSpace);
  // The buffer's pixels, read now under its base-address lock: 32-bit ARGB or BGRA, or '2vuy' as
  // video-range BT.601. Nil for any other buffer.
  static CIImage* imageWithCVPixelBuffer(CVPixelBufferRef buffer);
  static CIImage* imageWithCVImageBuffer(CVImageBufferRef buffer) { return imageWithCVPixelBuffer(buffer); }
  // An image that is transparent everywhere, with an empty extent.
  static CIImage* emptyImage();

  // An empty image.
  id init() override;
  CIImage* initWithCGImage(CGImageRef image);
  CIImage* initWithData(NSData* data);
  CIImage* initWithCVPixelBuffer(CVPixelBufferRef buffer);
  // Rows top-down, bytesPerRow at least 4 x width; the bytes are copied. The colour space is not applied.
  CIImage* initWithBitmapData_bytesPerRow_size_format_colorSpace(NSData* data, size_t bytesPerRow, CGSize size,
                                                                 CIFormat format, CGColorSpaceRef colorSpace);

  CGRect extent() const;
  // Autoreleased images over the receiver's recipe.
  CIImage* imageByApplyingTransform(CGAffineTransform transform) const;
  CIImage* imageByCroppingToRect(CGRect rect) const;

  // Inside of the framework: the recipe, and an image of a recipe (autoreleased).
  const std::shared_ptr<const CI::Node>& recipe() const { return mRecipe; }
  static CIImage* imageWithRecipe(std::shared_ptr<const CI::Node> recipe);

private:
  CIImage* initWithPixels(const uint8_t* bytes, size_t bytesPerRow, long width, long height, CIFormat format);
  std::shared_ptr<const CI::Node> mRecipe;
};
