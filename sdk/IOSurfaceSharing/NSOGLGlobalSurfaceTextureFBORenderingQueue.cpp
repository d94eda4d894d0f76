/*
 * Draws frames into a ring of shared surfaces and repairs the ring on the way. createSurfaceQueue
 * builds the ring from the size, format and texture class; until then renderNextSurface answers
 * nil. Each frame takes the next position, checks that its surface can still be looked up, tries
 * the write lock and lets the delegate draw while it is held; replaceTexture swaps a surface that
 * fails a step. The ring pointer is guarded by a monitor, but the index, the position states and
 * the held-since time are not, so frames have to be rendered from one thread at a time.
 */
#include "NSOGLGlobalSurfaceTextureFBORenderingQueue.h"

// Registered by name because the accessors below reach them through perform on the receiver's
// class. A C++ static is not virtual, so a subclass has to register its own under the same names
// to be found.
NS_DEFINE_CLASS(NSOGLGlobalSurfaceTextureFBORenderingQueue, c) {
  c.classMethod("defaultSurfaceSizePixels", &NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfaceSizePixels);
  c.classMethod("defaultSurfacePixelFormat", &NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfacePixelFormat);
}

bool import_NSOGLGlobalSurfaceTextureFBORenderingQueue() {
  return import_NSOGLGlobalSurfaceTextureFBO() && import_IOSurfaceServerTextureQueue() &&
         NSOGLGlobalSurfaceTextureFBORenderingQueue::class_() != nullptr;
}

NSOGLGlobalSurfaceTextureFBORenderingQueue::~NSOGLGlobalSurfaceTextureFBORenderingQueue() { setSurfaceTextures(nil); }

id NSOGLGlobalSurfaceTextureFBORenderingQueue::init() { return NSObject::init(); }

NSSize NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfaceSizePixels() { return NSMakeSize(640.0, 480.0); }

OSType NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfacePixelFormat() { return 'BGRA'; }

Class NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfaceTextureClassFactory() {
  return NSOGLGlobalSurfaceTextureFBO::class_();
}

NSSize NSOGLGlobalSurfaceTextureFBORenderingQueue::surfaceSizePixels() const {
  return NS::Boxing<NSSize>::Unbox(getClass()->perform("defaultSurfaceSizePixels"_sel));
}

OSType NSOGLGlobalSurfaceTextureFBORenderingQueue::surfacePixelFormat() const {
  return OSType(NS::UnboxUnsigned(getClass()->perform("defaultSurfacePixelFormat"_sel)));
}

// Unlike size and format, this is a direct static call, so a subclass's registered methods have no
// influence on the texture class.
Class NSOGLGlobalSurfaceTextureFBORenderingQueue::surfaceTextureClassFactory() const {
  return defaultSurfaceTextureClassFactory();
}

// A second call replaces the ring and releases the old one; the next index carries on from where
// it was.
BOOL NSOGLGlobalSurfaceTextureFBORenderingQueue::createSurfaceQueue() {
  setSurfaceTextures(IOSurfaceServerTextureQueue::bufferedOutputQueueWithTextureClass_surfaceSize_surfacePixelFormat(
      surfaceTextureClassFactory(), surfaceSizePixels(), surfacePixelFormat()));
  return surfaceTextures() != nil;
}

// A texture without a surface has nothing to look up and counts as found.
bool NSOGLGlobalSurfaceTextureFBORenderingQueue::isFoundByID(IOSurfaceServerTextureQueue* ring, uint32_t index,
                                                             NSOGLGlobalSurfaceTextureFBO* texture) {
  IOSurfaceRef surface = texture->surface();
  if (!surface) return true;
  mPositions.resize(ring->queueCount());
  // The index keeps growing and is reduced to a position here: 7 in a ring of three is position 1.
  PositionState& position = mPositions[index % ring->queueCount()];
  // A lookup maps the surface: a few times a second is enough to notice a removed entry in time.
  const Clock::time_point now = Clock::now();
  // A new position holds the clock's epoch and is therefore looked up on its first frame. After a
  // success, a call 0.1 s later skips the lookup and one 0.3 s later repeats it. A failure leaves
  // the time alone, so the next call looks again.
  if (now - position.lastFoundByID < std::chrono::duration<double>(kFoundByIDCheckSeconds)) return true;
  IOSurfaceRef found = IOSurfaceLookup(IOSurfaceGetID(surface));
  if (!found) return false;
  // The lookup hands back a reference of its own, which would keep the surface alive if it were
  // not released.
  CFRelease(found);
  position.lastFoundByID = now;
  return true;
}

NSOGLGlobalSurfaceTextureFBO* NSOGLGlobalSurfaceTextureFBORenderingQueue::renderNextSurface() {
  IOSurfaceServerTextureQueue* ring = surfaceTextures();
  // At least one try, so that a missing ring reaches the nil check inside the loop.
  const uint32_t tries = ring && ring->queueCount() > 0 ? ring->queueCount() : 1;
  // Readers have held every surface so long that sharing stopped: the next held one is given up to them.
  const auto giveUpAfter = std::chrono::duration<double>(kHeldSurfaceGiveUpSeconds);
  const bool giveUpHeld =
      mEverySurfaceHeldSince != Clock::time_point{} && Clock::now() - mEverySurfaceHeldSince >= giveUpAfter;
  for (uint32_t i = 0; i < tries; ++i) {
    const uint32_t index = __nextSurfaceIndex++;
    auto* texture = ring ? dynamic_cast<NSOGLGlobalSurfaceTextureFBO*>(ring->textureWithIndex(index)) : nil;
    // An empty position, or a texture of another class, ends the call instead of moving on to the
    // next position.
    if (!texture) return nil;
    if (!isFoundByID(ring, index, texture))
      texture = replaceTexture(ring, index, texture,
                               "can no longer be found by its id (cut short or taken out of the registry)");
    IOSurfaceRef surface = texture ? texture->surface() : nullptr;
    // The write lock is a try: while a reader holds this surface, the next one is rendered instead. A
    // surface cut short refuses it at once.
    IOReturn locked = surface ? IOSurfaceLock(surface, 0, nullptr) : kIOReturnSuccess;
    // After a replacement the lock is tried afresh, because the result in hand belongs to the old
    // surface. A texture without a surface counts as locked and is drawn without one.
    if (locked == kIOReturnError) {
      texture = replaceTexture(ring, index, texture, "was cut short");
      surface = texture ? texture->surface() : nullptr;
      locked = surface ? IOSurfaceLock(surface, 0, nullptr) : kIOReturnSuccess;
    }
    // A busy surface is normally just passed over. Once the new surface is locked the call draws
    // and returns, so the other held ones stay in the ring.
    if (locked == kIOReturnBusy && giveUpHeld) {
      texture = replaceTexture(ring, index, texture, "has been held by readers, with the whole ring, for a second");
      surface = texture ? texture->surface() : nullptr;
      locked = surface ? IOSurfaceLock(surface, 0, nullptr) : kIOReturnSuccess;
    }
    if (!texture || locked != kIOReturnSuccess) continue;
    // Any rendered frame ends the held period, so the time for giving up starts again from
    // nothing.
    mEverySurfaceHeldSince = {};
    texture->textureUpdateWithRenderSceneDelegate(__renderSceneDelegate);
    // Readers can lock the surface from here on, after the delegate has finished the whole frame.
    if (surface) IOSurfaceUnlock(surface, 0, nullptr);
    return texture;
  }
  // Set by the first skipped frame and left alone by later ones. If frames fail from 10.0 s on, a
  // call at 10.5 s skips again and one at 11.0 s may give a held surface up. Failed replacements
  // also lead here.
  if (mEverySurfaceHeldSince == Clock::time_point{}) mEverySurfaceHeldSince = Clock::now();
  return nil;
}

// The texture must have a surface, since its id is read for the log; the callers get here only
// after a lookup or lock of that surface has failed.
NSOGLGlobalSurfaceTextureFBO* NSOGLGlobalSurfaceTextureFBORenderingQueue::replaceTexture(
    IOSurfaceServerTextureQueue* ring, uint32_t index, NSOGLGlobalSurfaceTextureFBO* texture, const char* why) {
  mPositions.resize(ring->queueCount());
  PositionState& position = mPositions[index % ring->queueCount()];
  const IOSurfaceID oldID = IOSurfaceGetID(texture->surface());
  auto* replacement = dynamic_cast<NSOGLGlobalSurfaceTextureFBO*>(ring->replaceTextureWithIndex(index));
  if (!replacement) {
    if (!position.replacementFailureLogged)
      NSLog("IOSurfaceSharing: surface %u of the frame ring %s and no new surface can be made; trying again\n"_ns,
            oldID, why);
    // Silences further failures at this position until a replacement succeeds, as every later
    // frame that reaches it may try again.
    position.replacementFailureLogged = true;
    return nil;
  }
  // Clears the failure mark and the lookup time, so the new surface is looked up when its position
  // next comes round.
  position = PositionState{};
  NSLog("IOSurfaceSharing: surface %u of the frame ring %s; surface %u takes its place\n"_ns, oldID, why,
        IOSurfaceGetID(replacement->surface()));
  return replacement;
}

IOSurfaceServerTextureQueue* NSOGLGlobalSurfaceTextureFBORenderingQueue::surfaceTextures() const {
  NS::Synchronized monitor(this);
  return __surfaceTextures;
}

void NSOGLGlobalSurfaceTextureFBORenderingQueue::setSurfaceTextures(IOSurfaceServerTextureQueue* queue) {
  NS::Synchronized monitor(this);
  // Retain before release, so setting the ring already held cannot free it.
  if (queue) queue->retain();
  if (__surfaceTextures) __surfaceTextures->release();
  __surfaceTextures = queue;
}
