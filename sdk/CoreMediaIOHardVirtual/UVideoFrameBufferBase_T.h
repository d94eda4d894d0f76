// The lockable frame beneath the frame buffers: the frame data it derives from, guarded by a recursive
// mutex, and the construct operations for the derived frames that own or hold their pixels. Both builds of
// the frame-buffer classes are made of it: the device plug-in's (UVideoFrameBufferBase.h) and the
// application's older one (ApplicationBuild/UVideoFrameBuffer.h), each instantiating it in its own library.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <CoreX/CoreThreadMutex.h>
#include <IOSurface/IOSurface.h>

namespace UVideoFrameBuffer {

template <class DataT, class FormatT>
class Base_T : public DataT {
public:
  using FormatType = FormatT;

  Base_T();
  Base_T(const Base_T&) = delete;
  Base_T& operator=(const Base_T&) = delete;
  ~Base_T() override;

  // Each answers false and does nothing here.
  virtual bool Construct(CGSize size);
  virtual bool Construct(IOSurfaceRef surface);
  virtual bool Construct(const FormatT& format);

  // Nothing happens while the mutex is not valid; the try-lock then answers false.
  void LockFrameBuffer();
  void UnlockFrameBuffer();
  bool TryLockFrameBuffer();
  void Destruct() {}

private:
  CoreThreadMutex mFrameBufferMutex;
};

// The mutex is made after the data and destroyed before it.
template <class DataT, class FormatT>
Base_T<DataT, FormatT>::Base_T() {
  mFrameBufferMutex.ZeroContents();
  mFrameBufferMutex.Create();
}

template <class DataT, class FormatT>
Base_T<DataT, FormatT>::~Base_T() {
  mFrameBufferMutex.Destroy();
}

template <class DataT, class FormatT>
bool Base_T<DataT, FormatT>::Construct(CGSize) {
  return false;
}

template <class DataT, class FormatT>
bool Base_T<DataT, FormatT>::Construct(IOSurfaceRef) {
  return false;
}

template <class DataT, class FormatT>
bool Base_T<DataT, FormatT>::Construct(const FormatT&) {
  return false;
}

template <class DataT, class FormatT>
void Base_T<DataT, FormatT>::LockFrameBuffer() {
  if (mFrameBufferMutex.mCreated) pthread_mutex_lock(&mFrameBufferMutex.mMutex);
}

template <class DataT, class FormatT>
void Base_T<DataT, FormatT>::UnlockFrameBuffer() {
  if (mFrameBufferMutex.mCreated) pthread_mutex_unlock(&mFrameBufferMutex.mMutex);
}

template <class DataT, class FormatT>
bool Base_T<DataT, FormatT>::TryLockFrameBuffer() {
  return mFrameBufferMutex.mCreated && pthread_mutex_trylock(&mFrameBufferMutex.mMutex) == 0;
}

}  // namespace UVideoFrameBuffer
