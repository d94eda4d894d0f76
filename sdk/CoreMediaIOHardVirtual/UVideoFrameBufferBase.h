// A frame whose pixels are guarded by a recursive mutex; the construct operations are for the
// derived frames that own or hold their pixels.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferData.h>
#include <CoreX/CoreThreadMutex.h>
#include <IOSurface/IOSurface.h>

namespace UVideoFrameBuffer {

class Base : public Data {
public:
  Base();
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  ~Base() override;

  // Each answers false and does nothing here.
  virtual bool Construct(CGSize size);
  virtual bool Construct(IOSurfaceRef surface);
  virtual bool Construct(const Format& format);

  // Nothing happens while the mutex is not valid; the try-lock then answers false.
  void LockFrameBuffer();
  void UnlockFrameBuffer();
  bool TryLockFrameBuffer();
  void Destruct() {}

private:
  CoreThreadMutex mFrameBufferMutex;
};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferBase();
