// Surface-backed textures: filled from the surface, written back when a render into them is flushed.
#include "CGLRuntime.h"

#include <OpenGL/gl.h>

#include <atomic>
#include <vector>

namespace CGLRuntime {
namespace {

// Both formats with either type take four bytes a pixel, which the row lengths computed below as
// bytes / 4 depend on.
bool Supported(uint32_t format, uint32_t type) {
  return (format == GL_BGRA || format == GL_RGBA) && (type == GL_UNSIGNED_INT_8_8_8_8_REV || type == GL_UNSIGNED_BYTE);
}

// The counter is shared by the whole process and atomic, so two bindings made on different threads
// still get different labels: the first is "IOSurface binding 1", the next "IOSurface binding 2".
std::string NewLabel() {
  static std::atomic<uint64_t> counter{0};
  return "IOSurface binding " + std::to_string(counter.fetch_add(1) + 1);
}

// Whether `name` is still the texture labelled at binding time (deleted names get reused).
bool StillBound(uint32_t name, const std::string& label) {
  // Asking for the label of a name that is not a texture would raise a GL error, so a deleted name
  // is ruled out first.
  if (!glIsTexture(name)) return false;
  // The longest label is 18 characters of text plus 20 digits, so 64 bytes hold it with its
  // terminator and the comparison never sees a cut label.
  char text[64] = {};
  GLsizei length = 0;
  glGetObjectLabel(GL_TEXTURE, name, sizeof text, &length, text);
  return label == std::string(text, size_t(length));
}

// Drops the bindings whose textures are gone; the context of the group is current.
void Sweep(ShareGroup& group) {
  // erase returns the following entry, so the iterator is advanced by hand only when the entry
  // stays. The caller holds the group's mutex, because this changes the shared map.
  for (auto it = group.mBindings.begin(); it != group.mBindings.end();) {
    if (StillBound(it->first, it->second.mLabel)) {
      ++it;
    } else {
      // The map entry owns one reference to its surface and has no destructor to drop it, so it
      // must be released before the entry is erased.
      CFRelease(it->second.mSurface);
      it = group.mBindings.erase(it);
    }
  }
}

// Pixel-store state the transfers change, put back afterwards.
class PixelStoreScope {
public:
  explicit PixelStoreScope(bool pack)
      : mPack(pack),
        mNames{pack ? GLenum(GL_PACK_ROW_LENGTH) : GLenum(GL_UNPACK_ROW_LENGTH),
               pack ? GLenum(GL_PACK_ALIGNMENT) : GLenum(GL_UNPACK_ALIGNMENT),
               pack ? GLenum(GL_PACK_SKIP_ROWS) : GLenum(GL_UNPACK_SKIP_ROWS),
               pack ? GLenum(GL_PACK_SKIP_PIXELS) : GLenum(GL_UNPACK_SKIP_PIXELS)} {
    for (int i = 0; i < 4; ++i) glGetIntegerv(mNames[i], &mValues[i]);
    // While a pixel buffer is bound, GL takes the pointer given to a transfer as an offset into
    // that buffer. Binding 0 makes the surface's address count as client memory.
    glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &mBuffer);
    glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, 0);
  }
  // The row length is in pixels, not bytes: a surface 100 pixels wide with rows 448 bytes apart
  // needs 112. With 4-byte pixels an alignment of 4 adds no padding, so the stride is exactly
  // rowPixels * 4. The skips are cleared so that the transfer starts at the base address.
  void Rows(GLint rowPixels) {
    glPixelStorei(mNames[0], rowPixels);
    glPixelStorei(mNames[1], 4);
    glPixelStorei(mNames[2], 0);
    glPixelStorei(mNames[3], 0);
  }
  ~PixelStoreScope() {
    for (int i = 0; i < 4; ++i) glPixelStorei(mNames[i], mValues[i]);
    glBindBuffer(mPack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, GLuint(mBuffer));
  }

private:
  bool mPack;
  GLenum mNames[4];
  GLint mValues[4] = {};
  GLint mBuffer = 0;
};

// Makes a context current for a scope when it is not, and puts the previous one back.
class CurrentScope {
public:
  // The reference keeps the previous context alive while another one is current, so the destructor
  // can still return to it.
  explicit CurrentScope(CGLContextObj context) : mPrevious(CGLRetainContext(CGLGetCurrentContext())) {
    mSwitched = context != mPrevious;
    mOk = !mSwitched || CGLSetCurrentContext(context) == kCGLNoError;
    // A refused switch leaves the thread's current context as it was, so the destructor must not
    // set anything back.
    if (!mOk) mSwitched = false;
  }
  ~CurrentScope() {
    if (mSwitched) CGLSetCurrentContext(mPrevious);
    CGLReleaseContext(mPrevious);
  }
  bool ok() const { return mOk; }

private:
  CGLContextObj mPrevious;
  bool mSwitched = false;
  bool mOk = false;
};

}  // namespace

// Works on the draw framebuffer of the current context: it finds the texture on colour attachment
// 0, looks up its binding and reads the framebuffer into the bound surface. Without a context, a
// texture attachment or a binding it returns without copying.
void WriteBackBoundSurface() {
  Context* context = Current();
  if (!context) return;
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  if (framebuffer == 0) return;
  GLint objectType = GL_NONE, name = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &objectType);
  // Renderbuffers and textures number their names separately, so renderbuffer 5 could otherwise be
  // taken for the bound texture 5.
  if (objectType != GL_TEXTURE) return;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  ShareGroup& group = *context->mShareGroup;
  // Held until the copy is done, so that another context of the share group cannot drop the
  // binding and release the surface meanwhile.
  std::lock_guard<std::mutex> lock(group.mMutex);
  // Bindings of deleted textures go first: a reused name is not the texture that was bound.
  Sweep(group);
  auto found = group.mBindings.find(uint32_t(name));
  if (found == group.mBindings.end()) return;
  SurfaceBinding& binding = found->second;
  GLint readFramebuffer = 0, readBuffer = GL_NONE;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  // glReadPixels takes its pixels from the read framebuffer, which may differ from the draw one.
  // The read buffer is a setting of each framebuffer, so it is saved after this bind and put back
  // below before the old read framebuffer returns.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Locked for writing, without the read-only flag, because the seed must advance for readers to
  // notice a new frame. If the lock fails only the copy is skipped; the read state is still put
  // back.
  if (IOSurfaceLock(binding.mSurface, 0, nullptr) == kIOReturnSuccess) {
    {
      PixelStoreScope store(true);
      store.Rows(GLint(IOSurfaceGetBytesPerRow(binding.mSurface) / 4));
      glReadPixels(0, 0, binding.mWidth, binding.mHeight, binding.mFormat, binding.mType,
                   IOSurfaceGetBaseAddress(binding.mSurface));
    }
    IOSurfaceUnlock(binding.mSurface, 0, nullptr);
  }
  glReadBuffer(GLenum(readBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
}

}  // namespace CGLRuntime

CGLError CGLTexImageIOSurface2D(CGLContextObj context, uint32_t target, uint32_t internalFormat, GLint32 width,
                                GLint32 height, uint32_t format, uint32_t type, IOSurfaceRef surface, uint32_t plane) {
  if (!context) return kCGLBadContext;
  if (!surface || plane != 0 || width <= 0 || height <= 0) return kCGLBadValue;
  if (target != GL_TEXTURE_RECTANGLE_ARB && target != GL_TEXTURE_2D) return kCGLBadEnumeration;
  const size_t rowBytes = IOSurfaceGetBytesPerRow(surface);
  // The size may be smaller than the surface but not larger, since GL reads that many rows and
  // pixels from its memory. Rows must be a multiple of 4 bytes because GL is told their length in
  // whole pixels.
  if (!CGLRuntime::Supported(format, type) || IOSurfaceGetBytesPerElement(surface) != 4 || rowBytes % 4 != 0 ||
      size_t(width) > IOSurfaceGetWidth(surface) || size_t(height) > IOSurfaceGetHeight(surface))
    return kCGLBadValue;
  CGLRuntime::CurrentScope current(context);
  if (!current.ok()) return kCGLBadContext;

  GLint name = 0;
  glGetIntegerv(target == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB : GL_TEXTURE_BINDING_2D, &name);
  // Name 0 is the default texture, which cannot be labelled or tracked as a binding.
  if (name == 0) return kCGLBadState;
  if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) != kIOReturnSuccess) return kCGLBadDrawable;
  // Errors left by earlier GL calls are emptied out here, so that the check after the upload does
  // not blame it for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  {
    CGLRuntime::PixelStoreScope store(false);
    store.Rows(GLint(rowBytes / 4));
    glTexImage2D(target, 0, GLint(internalFormat), width, height, 0, format, type, IOSurfaceGetBaseAddress(surface));
  }
  const bool uploaded = glGetError() == GL_NO_ERROR;
  IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
  // A failed upload returns before anything is recorded, so no new binding or surface reference is
  // left behind.
  if (!uploaded) return kCGLBadValue;

  CGLRuntime::SurfaceBinding binding;
  binding.mSurface = surface;
  // Retained before the sweep below releases the texture's older binding, which may hold this same
  // surface.
  CFRetain(surface);
  binding.mWidth = width;
  binding.mHeight = height;
  binding.mFormat = format;
  binding.mType = type;
  binding.mLabel = CGLRuntime::NewLabel();
  // The new label must be set before the sweep. A second call for the same texture changes its
  // label from, say, "IOSurface binding 1" to "IOSurface binding 2", so the sweep sees the old
  // entry as stale, releases its surface and leaves the name free for the new entry.
  glObjectLabel(GL_TEXTURE, GLuint(name), GLsizei(binding.mLabel.size()), binding.mLabel.c_str());
  CGLRuntime::ShareGroup& group = *context->mShareGroup;
  std::lock_guard<std::mutex> lock(group.mMutex);
  CGLRuntime::Sweep(group);
  auto [it, inserted] = group.mBindings.try_emplace(uint32_t(name), binding);
  // If an entry for the name is still there, its surface reference is dropped before the entry is
  // overwritten.
  if (!inserted) {
    CFRelease(it->second.mSurface);
    it->second = binding;
  }
  return kCGLNoError;
}
