/*
 * Keeps visual contexts and pixel buffers as reference-counted objects and draws a movie's frames
 * into them. A context is created from attributes, claimed by one movie, drawn into, and asked for
 * its newest frame; giving up the claim drops the reference the claim took. The context owns one
 * reference to its newest buffer and each handed-out image adds another, which is how drawing
 * knows whether the memory may be written again. The lock covers just the set of live contexts;
 * the contexts' other fields are plain and need callers to stay on one thread.
 */
#include "VisualContext.h"

#include "VisualContextDrawing.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

using namespace QuickTimeEngine;

namespace {

// Frames larger than this are not drawn (a box of 8192 x 8192 takes 256 MB in ARGB).
constexpr int kMaxFrameSide = 8192;
// Row lengths are rounded up to this as well as the base address, so each row starts aligned.
constexpr size_t kRowAlignment = 16;

}  // namespace

struct OpaqueQTPixelBuffer {
  // Starts at 1 for whoever created the buffer; a count of 1 on a context's newest buffer means
  // that only the context holds it.
  std::atomic<int> references{1};
  OSType pixelFormat = 0;
  int width = 0;
  int height = 0;
  // Includes the padding at the end of a row, so walk rows by this and not by width times pixel
  // size.
  size_t rowBytes = 0;
  void* pixels = nullptr;

  // The memory comes from std::aligned_alloc, which pairs with std::free and not with delete.
  ~OpaqueQTPixelBuffer() { std::free(pixels); }
};

struct OpaqueQTVisualContext {
  std::atomic<int> references{1};
  OSType pixelFormat = k32ARGBPixelFormat;
  int width = 0;  // 0 x 0: the movie box's size
  int height = 0;
  // Compared as an identity and not dereferenced here. While it is set, the context carries one
  // extra reference for the claim.
  const void* movie = nullptr;  // the movie that draws here
  QTPixelBufferRef newest = nullptr;
  bool handedOut = true;  // the newest frame was handed out already (or there is none)
};

namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
// Holds bare pointers without a reference, so membership keeps no context alive. Take
// RegistryLock() before touching the set.
std::set<QTVisualContextRef>& Registry() {
  static std::set<QTVisualContextRef> contexts;
  return contexts;
}

// Returns a buffer with one reference, or null when the pixel memory can't be had. A '2vuy' row of
// 18 pixels needs 36 bytes and gets (36 + 15) / 16 * 16 = 48. Because rows are multiples of 16,
// the total is too, as aligned_alloc expects of its size.
QTPixelBufferRef NewPixelBuffer(OSType pixelFormat, int width, int height) {
  const size_t bytesPerPixel = pixelFormat == k2vuyPixelFormat ? 2 : 4;
  const size_t rowBytes = (size_t(width) * bytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  void* pixels = std::aligned_alloc(kRowAlignment, rowBytes * size_t(height));
  if (!pixels) return nullptr;
  auto* buffer = new OpaqueQTPixelBuffer;
  buffer->pixelFormat = pixelFormat;
  buffer->width = width;
  buffer->height = height;
  buffer->rowBytes = rowBytes;
  buffer->pixels = pixels;
  return buffer;
}

// A missing key is a success with *present false and *value untouched; false is kept for a value
// that isn't a number or doesn't convert to SInt64 without loss, such as 2.5.
bool NumberValue(CFDictionaryRef dictionary, CFStringRef key, SInt64* value, bool* present) {
  const void* found = CFDictionaryGetValue(dictionary, key);
  *present = found != nullptr;
  if (!found) return true;
  return CFGetTypeID(found) == CFNumberGetTypeID() &&
         CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt64Type, value);
}

// The pixel format and size the attributes ask for; false when they are not of the kinds read.
bool ReadAttributes(CFDictionaryRef attributes, OpaqueQTVisualContext* context) {
  if (!attributes) return true;
  if (CFGetTypeID(attributes) != CFDictionaryGetTypeID()) return false;
  const void* pixelAttributes = CFDictionaryGetValue(attributes, kQTVisualContextPixelBufferAttributesKey);
  if (!pixelAttributes) return true;
  if (CFGetTypeID(pixelAttributes) != CFDictionaryGetTypeID()) return false;
  const auto dictionary = static_cast<CFDictionaryRef>(pixelAttributes);
  SInt64 format = 0, width = 0, height = 0;
  bool hasFormat = false, hasWidth = false, hasHeight = false;
  if (!NumberValue(dictionary, kQTPixelBufferPixelFormatTypeKey, &format, &hasFormat) ||
      !NumberValue(dictionary, kQTPixelBufferWidthKey, &width, &hasWidth) ||
      !NumberValue(dictionary, kQTPixelBufferHeightKey, &height, &hasHeight))
    return false;
  // The format must be settled before the size, since the even-width check below reads
  // context->pixelFormat.
  if (hasFormat) {
    if (format != k32ARGBPixelFormat && format != k2vuyPixelFormat) return false;
    context->pixelFormat = OSType(format);
  }
  if (hasWidth != hasHeight) return false;
  if (hasWidth) {
    // Checked while still 64 bits wide, so the narrowing to int below can't cut a value off.
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return false;
    // '2vuy' pixels come in pairs.
    if (context->pixelFormat == k2vuyPixelFormat && (width & 1)) return false;
    context->width = int(width);
    context->height = int(height);
  }
  return true;
}

}  // namespace

// The header's extern declarations give these constants external linkage, which a const at
// namespace scope would otherwise not have in C++.
const CFStringRef kQTVisualContextPixelBufferAttributesKey = CFSTR("PixelBufferAttributes");
const CFStringRef kQTPixelBufferPixelFormatTypeKey = CFSTR("PixelFormatType");
const CFStringRef kQTPixelBufferWidthKey = CFSTR("Width");
const CFStringRef kQTPixelBufferHeightKey = CFSTR("Height");

// The result is cleared first, so refused attributes leave nil behind. Only a context whose
// attributes were accepted enters the registry; the caller owns its first reference. The allocator
// is not used.
OSStatus QTPixelBufferContextCreate(CFAllocatorRef, CFDictionaryRef attributes, QTVisualContextRef* newContext) {
  if (!newContext) return paramErr;
  *newContext = nullptr;
  auto* context = new OpaqueQTVisualContext;
  if (!ReadAttributes(attributes, context)) {
    delete context;
    return paramErr;
  }
  {
    std::lock_guard lock(RegistryLock());
    Registry().insert(context);
  }
  *newContext = context;
  return noErr;
}

QTVisualContextRef QTVisualContextRetain(QTVisualContextRef context) {
  if (context) context->references.fetch_add(1, std::memory_order_relaxed);
  return context;
}

void QTVisualContextRelease(QTVisualContextRef context) {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
  if (!context || context->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    std::lock_guard lock(RegistryLock());
    Registry().erase(context);
  }
  // Drops only the context's own reference: a buffer that a caller still holds outlives the
  // context.
  QTPixelBufferRelease(context->newest);
  delete context;
}

Boolean QTVisualContextIsNewImageAvailable(QTVisualContextRef context, const void*) {
  return context && context->newest && !context->handedOut;
}

// Each drawn frame is handed out once. A second call before the next draw returns noErr with a nil
// image, so callers must test the image and not just the status.
OSStatus QTVisualContextCopyImageForTime(QTVisualContextRef context, CFAllocatorRef, const void*,
                                         QTPixelBufferRef* newImage) {
  if (!context || !newImage) return paramErr;
  *newImage = nullptr;
  if (!context->newest || context->handedOut) return noErr;
  context->handedOut = true;
  *newImage = QTPixelBufferRetain(context->newest);
  return noErr;
}

QTPixelBufferRef QTPixelBufferRetain(QTPixelBufferRef buffer) {
  if (buffer) buffer->references.fetch_add(1, std::memory_order_relaxed);
  return buffer;
}

void QTPixelBufferRelease(QTPixelBufferRef buffer) {
  if (buffer && buffer->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete buffer;
}

OSType QTPixelBufferGetPixelFormatType(QTPixelBufferRef buffer) { return buffer ? buffer->pixelFormat : 0; }
size_t QTPixelBufferGetWidth(QTPixelBufferRef buffer) { return buffer ? size_t(buffer->width) : 0; }
size_t QTPixelBufferGetHeight(QTPixelBufferRef buffer) { return buffer ? size_t(buffer->height) : 0; }
size_t QTPixelBufferGetBytesPerRow(QTPixelBufferRef buffer) { return buffer ? buffer->rowBytes : 0; }
void* QTPixelBufferGetBaseAddress(QTPixelBufferRef buffer) { return buffer ? buffer->pixels : nullptr; }

namespace QuickTimeEngine {

// Looks the pointer up without following it, so a reference to a context already deleted can be
// asked about.
bool IsVisualContext(QTVisualContextRef context) {
  std::lock_guard lock(RegistryLock());
  return Registry().count(context) != 0;
}

// Only the first claim retains. Attaching the same movie again succeeds without another reference,
// so a single detach balances any number of attaches.
bool AttachVisualContext(QTVisualContextRef context, const void* movie) {
  if (!context || (context->movie && context->movie != movie)) return false;
  if (context->movie != movie) QTVisualContextRetain(context);
  context->movie = movie;
  return true;
}

void DetachVisualContext(QTVisualContextRef context, const void* movie) {
  if (!context || context->movie != movie) return;
  // Cleared before the release, which may delete the context.
  context->movie = nullptr;
  QTVisualContextRelease(context);
}

bool DrawIntoVisualContext(QTVisualContextRef context, int boxWidth, int boxHeight, const DrawFrameProc& draw) {
  const bool pairs = context->pixelFormat == k2vuyPixelFormat;
  // A size fixed by the attributes wins over the box. Otherwise an odd box width is rounded up for
  // '2vuy': 33 becomes 34, while 32 stays 32.
  const int width = context->width ? context->width : pairs ? (boxWidth + 1) & ~1 : boxWidth;
  const int height = context->height ? context->height : boxHeight;
  if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return false;
  // The newest frame's memory is drawn over only while nobody else holds it.
  QTPixelBufferRef target = context->newest;
  // The acquire load pairs with the decrement in QTPixelBufferRelease, so a former holder's reads
  // are over before the memory is overwritten. The format needs no comparison because it is fixed
  // when the context is created.
  const bool reuse = target && target->references.load(std::memory_order_acquire) == 1 && target->width == width &&
                     target->height == height;
  if (!reuse) target = NewPixelBuffer(context->pixelFormat, width, height);
  if (!target) return false;
  const PixelLayout layout = pairs ? PixelLayout::UYVY422 : PixelLayout::ARGB32;
  if (!draw(layout, static_cast<uint8_t*>(target->pixels), target->rowBytes, width, height)) {
    // New memory is dropped when drawing fails, and the previous newest frame stays in place.
    if (!reuse) QTPixelBufferRelease(target);
    return false;
  }
  if (!reuse) {
    // If a caller still holds the old frame, this leaves it as the owner and its pixels unchanged.
    QTPixelBufferRelease(context->newest);
    context->newest = target;
  }
  context->handedOut = false;
  return true;
}

}  // namespace QuickTimeEngine
