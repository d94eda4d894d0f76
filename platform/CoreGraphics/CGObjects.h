// Inside of the CoreGraphics stand-in: the objects behind the CG references. Users of the framework
// never include this; the framework's own sources (and the text framework) do.
#pragma once

#include "CGColor.h"
#include "CGColorSpace.h"
#include "CGDataProvider.h"
#include "CGFunction.h"
#include "CGImage.h"
#include "CGPath.h"
#include "CGPixelRows.h"
#include "CGShading.h"

#include <CoreFoundation/CFRuntime.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace CG {

// Owns one cairo surface reference.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A colour as cairo takes it: non-premultiplied red, green, blue and alpha in 0..1.
struct RGBA {
  double r = 0, g = 0, b = 0, a = 1;
};

// Components of `space` (then alpha, when given) as RGBA.
RGBA ToRGBA(CGColorSpaceModel model, const CGFloat* components, size_t count, bool withAlpha);

template <class T>
T* Retained(T* object) {
  if (object) object->Retain();
  return object;
}

}  // namespace CG

struct CGColorSpace final : CF::Object {
  static CFTypeID Type();
  CGColorSpace(CGColorSpaceModel model, size_t components, CFStringRef name)
      : CF::Object(Type()), mModel(model), mComponents(components), mName(name) {}
  bool Equals(const CF::Object& other) const override;
  std::string Description() const override;

  const CGColorSpaceModel mModel;
  const size_t mComponents;
  const CFStringRef mName;  // a constant string, or null for device spaces
};

struct CGColor final : CF::Object {
  static CFTypeID Type();
  CGColor(CGColorSpaceRef space, std::vector<CGFloat> components);
  ~CGColor() override;
  bool Equals(const CF::Object& other) const override;
  CG::RGBA AsRGBA() const;

  CGColorSpaceRef mSpace;
  std::vector<CGFloat> mComponents;  // the space's components, then alpha
};

struct CGDataProvider final : CF::Object {
  static CFTypeID Type();
  CGDataProvider() : CF::Object(Type()) {}
  ~CGDataProvider() override;

  const uint8_t* mBytes = nullptr;
  size_t mSize = 0;
  void* mInfo = nullptr;
  CGDataProviderReleaseDataCallback mRelease = nullptr;
  CFDataRef mData = nullptr;           // retained, when the bytes are a CFData's
  std::vector<uint8_t> mOwned;         // when the bytes were read from a file
  CGDataProviderRef mParent = nullptr; // retained, when the bytes are part of another provider's
};

struct CGImage final : CF::Object {
  static CFTypeID Type();
  CGImage() : CF::Object(Type()) {}
  ~CGImage() override;

  size_t mWidth = 0, mHeight = 0, mBitsPerComponent = 0, mBitsPerPixel = 0, mBytesPerRow = 0;
  CGColorSpaceRef mSpace = nullptr;  // retained; null for masks
  CGBitmapInfo mBitmapInfo = 0;
  CGDataProviderRef mProvider = nullptr;  // retained
  std::vector<CGFloat> mDecode;
  bool mInterpolate = true;
  CGColorRenderingIntent mIntent = kCGRenderingIntentDefault;
  bool mIsMask = false;

  // The pixels as a cairo surface: ARGB32 or RGB24 for images, A8 for masks (0 samples opaque).
  CG::SurfacePtr ToSurface() const;
  // The pixels as coverage for clipping: an image mask's inverse samples, an image's grey level.
  CG::SurfacePtr ToCoverage() const;
};

struct CGPath final : CF::Object {
  static CFTypeID Type();
  CGPath() : CF::Object(Type()) {}
  bool Equals(const CF::Object& other) const override;

  struct Element {
    CGPathElementType type;
    CGPoint points[3];
  };
  std::vector<Element> mElements;
  CGPoint mCurrent{0, 0};
  CGPoint mSubpathStart{0, 0};
  bool mHasCurrent = false;

  void MoveTo(CGPoint p);
  void LineTo(CGPoint p);
  void QuadTo(CGPoint c, CGPoint p);
  void CurveTo(CGPoint c1, CGPoint c2, CGPoint p);
  void Close();
  // Cubic segments of a circular arc, each point mapped through m; joins the current point by a line,
  // or starts a new subpath.
  void Arc(const CGAffineTransform* m, CGPoint centre, CGFloat radius, CGFloat start, CGFloat sweep,
           bool newSubpath = false);
  // Appends the elements from index `from` on to a cairo context in its current user space.
  void AppendTo(cairo_t* cr, size_t from = 0) const;
};

struct CGFunction final : CF::Object {
  static CFTypeID Type();
  CGFunction() : CF::Object(Type()) {}
  ~CGFunction() override;

  void* mInfo = nullptr;
  std::vector<CGFloat> mDomain;
  std::vector<CGFloat> mRange;
  size_t mInputs = 0;
  size_t mOutputs = 0;
  CGFunctionCallbacks mCallbacks{};

  // One input, clamped to the domain; outputs clamped to the range.
  std::vector<CGFloat> Evaluate(CGFloat t) const;
};

struct CGShading final : CF::Object {
  static CFTypeID Type();
  CGShading() : CF::Object(Type()) {}
  ~CGShading() override;

  CGColorSpaceRef mSpace = nullptr;   // retained
  CGFunctionRef mFunction = nullptr;  // retained
  CGPoint mStart{}, mEnd{};
  bool mExtendStart = false, mExtendEnd = false;
};
