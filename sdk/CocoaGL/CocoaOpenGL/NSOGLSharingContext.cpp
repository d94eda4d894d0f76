/*
 * Offers shared GL contexts and pixel formats to the rest of the program. Most requests are
 * forwarded to NSOGLOffscreenContextBase; the pool is the only state kept here. It is built once,
 * on first demand, and then handed out round robin under a mutex.
 */
#include "NSOGLSharingContext.h"

#include "NSOGLOffscreenContextWithCGLMemoryBase.h"
#include "NSOGLOffscreenContextWithCGLPBufferBacking.h"

#include <Foundation/NSArray.h>

#include <mutex>

NS_DEFINE_CLASS(NSOGLSharingContext, c) {}

namespace {

constexpr int kPoolSize = 6;

std::mutex sPoolMutex;  // the class's monitor: the pool and its index
NSArray* sOffscreenPool = nil;
NSUInteger sOffscreenPoolIndex = 0;

}  // namespace

NSOpenGLContext* NSOGLSharingContext::rootSharingContext() {
  return NSOGLOffscreenContextBase::rootSharedOpenGLContext();
}

NSOpenGLPixelFormat* NSOGLSharingContext::defaultSharedPixelFormat() {
  return NSOGLOffscreenContextBase::sharedOpenGLPixelFormat();
}

NSOpenGLPixelFormat* NSOGLSharingContext::defaultTexturePixelFormat() {
  return NSOGLOffscreenContextBase::defaultTexturePixelFormat();
}

NSOpenGLPixelFormat* NSOGLSharingContext::defaultSharedPixelFormat(bool pbuffer) {
  return pbuffer ? NSOGLOffscreenContextBase::defaultPBufferPixelFormat()
                 : NSOGLOffscreenContextBase::sharedOpenGLPixelFormat();
}

NSOGLOffscreenContextWithCGLNoBacking* NSOGLSharingContext::createOffscreenContextObject(CGDirectDisplayID display) {
  // The reference from alloc passes to the caller. offscreenContextObject() autoreleases it, while
  // the pool hands it over to its array.
  return static_cast<NSOGLOffscreenContextWithCGLNoBacking*>(
      NSOGLOffscreenContextWithCGLNoBacking::alloc()->initWithDisplayID_openGLSharingContextRole(
          display, kNSOGLSharingRoleRoot));
}

NSOGLOffscreenContextWithCGLNoBacking* NSOGLSharingContext::offscreenContextObject() {
  NSOGLOffscreenContextWithCGLNoBacking* context = createOffscreenContextObject(CGMainDisplayID());
  return context ? context->autorelease() : nil;
}

NSOpenGLContext* NSOGLSharingContext::offscreenPoolContext() {
  NSOpenGLContext* answer = rootSharingContext();
  static std::once_flag built;
  // Members that cannot be made are skipped, so the pool may hold fewer than kPoolSize, or none.
  // Callers arriving during the build wait for it.
  std::call_once(built, [] {
    NSMutableArray* members = NSMutableArray::new_();
    for (int i = 0; i < kPoolSize; ++i) {
      if (NSOGLOffscreenContextWithCGLNoBacking* member = createOffscreenContextObject(CGMainDisplayID())) {
        members->addObject(member);
        member->release();
      }
    }
    // call_once orders only callers of this method; offscreenPool() reads the pointer without it,
    // so the store needs the mutex too.
    std::lock_guard<std::mutex> lock(sPoolMutex);
    sOffscreenPool = members;  // never changed after this
  });
  std::lock_guard<std::mutex> lock(sPoolMutex);
  if (sOffscreenPool && sOffscreenPool->count() > 0) {
    auto* member = static_cast<NSOGLOffscreenContextBase*>(sOffscreenPool->objectAtIndex(sOffscreenPoolIndex));
    // The index is read and advanced under one lock, so concurrent callers take successive
    // members. It wraps at the real count: with six members 5 is followed by 0, with four 3 is.
    sOffscreenPoolIndex = (sOffscreenPoolIndex + 1) % sOffscreenPool->count();
    // Not retained for the caller; the pool keeps the member itself alive.
    answer = member->openGLContext();
  }
  return answer;
}

NSArray* NSOGLSharingContext::offscreenPool() {
  std::lock_guard<std::mutex> lock(sPoolMutex);
  return sOffscreenPool;
}

bool import_NSOGLSharingContext() {
  return import_NSOGLOffscreenContextBase() && import_NSOGLOffscreenContextWithCGLMemoryTexture() &&
         import_NSOGLOffscreenContextWithCGLMemoryBacking() && import_NSOGLOffscreenContextWithCGLPBufferBacking();
}
