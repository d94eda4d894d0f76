// Renders each new frame into the next surface of a ring of three global surfaces, through a
// render-scene delegate. The ring advances on every call (0, 1, 2, 0 ...). The renderer never waits on
// readers: a surface that a reader holds locked is passed over for the next one, and with every
// surface held the frame is skipped, so a slow reader costs frames, never the caller's time; a reader
// that copies under its read lock always copies a whole frame.
//
// Sharing heals itself: a surface that other processes can no longer find by its id (its file cut
// short, found at once, or its registry entry removed, found within kFoundByIDCheckSeconds) is replaced
// by a new surface (with a new id) before it is rendered; and when readers have held every surface for
// kHeldSurfaceGiveUpSeconds (no frame could be rendered), the next held surface is left to them and
// replaced. Each replacement is one line in the log.
//
// Subclasses change the ring through the class operations defaultSurfaceSizePixels and
// defaultSurfacePixelFormat (registered class methods, looked up on the receiver's class).
#pragma once

#include <IOSurfaceSharing/IOSurfaceServerTextureQueue.h>

#include <CocoaGL/CocoaOpenGL/NSOGLGlobalSurfaceTextureFBO.h>

#include <chrono>
#include <vector>

class NSOGLGlobalSurfaceTextureFBORenderingQueue : public NSObject {
  NS_DECLARE_CLASS(NSOGLGlobalSurfaceTextureFBORenderingQueue, NSObject)

public:
  // Longer than any reader's copy of a frame takes, even on a loaded machine.
  static constexpr double kHeldSurfaceGiveUpSeconds = 1.0;
  // How often a surface is looked up by its id, as other processes find it.
  static constexpr double kFoundByIDCheckSeconds = 0.25;

  ~NSOGLGlobalSurfaceTextureFBORenderingQueue() override;
  id init() override;

  static NSSize defaultSurfaceSizePixels();       // 640 x 480
  static OSType defaultSurfacePixelFormat();      // 'BGRA'
  static Class defaultSurfaceTextureClassFactory();  // NSOGLGlobalSurfaceTextureFBO
  NSSize surfaceSizePixels() const;
  OSType surfacePixelFormat() const;
  Class surfaceTextureClassFactory() const;

  // Makes the ring of three; answers whether it exists.
  BOOL createSurfaceQueue();
  // Renders the next frame and answers the texture rendered into, or nil (an empty position, or every
  // surface held by a reader).
  NSOGLGlobalSurfaceTextureFBO* renderNextSurface();

  uint32_t nextSurfaceIndex() const { return __nextSurfaceIndex; }
  void setNextSurfaceIndex(uint32_t index) { __nextSurfaceIndex = index; }
  protocol_NSOGLRenderSceneDelegate* renderSceneDelegate() const { return __renderSceneDelegate; }
  void setRenderSceneDelegate(protocol_NSOGLRenderSceneDelegate* delegate) { __renderSceneDelegate = delegate; }
  IOSurfaceServerTextureQueue* surfaceTextures() const;
  void setSurfaceTextures(IOSurfaceServerTextureQueue* queue);

private:
  using Clock = std::chrono::steady_clock;
  // Whether other processes still find the position's surface by its id (checked every
  // kFoundByIDCheckSeconds; one cut short or whose registry entry was removed is not found).
  bool isFoundByID(IOSurfaceServerTextureQueue* ring, uint32_t index, NSOGLGlobalSurfaceTextureFBO* texture);
  // Puts a new surface in the place of the position's; answers its texture, or nil (logged once per
  // position) when none can be made.
  NSOGLGlobalSurfaceTextureFBO* replaceTexture(IOSurfaceServerTextureQueue* ring, uint32_t index,
                                               NSOGLGlobalSurfaceTextureFBO* texture, const char* why);

  struct PositionState {
    Clock::time_point lastFoundByID{};
    bool replacementFailureLogged = false;
  };
  std::vector<PositionState> mPositions;
  // Since when no frame could be rendered because readers held every surface; the epoch otherwise.
  Clock::time_point mEverySurfaceHeldSince{};

  uint32_t __nextSurfaceIndex = 0;
  IOSurfaceServerTextureQueue* __surfaceTextures = nullptr;
  protocol_NSOGLRenderSceneDelegate* __renderSceneDelegate = nullptr;
};

bool import_NSOGLGlobalSurfaceTextureFBORenderingQueue();
