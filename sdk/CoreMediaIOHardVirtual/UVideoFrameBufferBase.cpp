#include "UVideoFrameBufferBase.h"

namespace UVideoFrameBuffer {

Base::Base() {
  mFrameBufferMutex.ZeroContents();
  mFrameBufferMutex.Create();
}

Base::~Base() { mFrameBufferMutex.Destroy(); }

bool Base::Construct(CGSize) { return false; }
bool Base::Construct(IOSurfaceRef) { return false; }
bool Base::Construct(const Format&) { return false; }

void Base::LockFrameBuffer() {
  if (mFrameBufferMutex.mCreated) pthread_mutex_lock(&mFrameBufferMutex.mMutex);
}

void Base::UnlockFrameBuffer() {
  if (mFrameBufferMutex.mCreated) pthread_mutex_unlock(&mFrameBufferMutex.mMutex);
}

bool Base::TryLockFrameBuffer() {
  return mFrameBufferMutex.mCreated && pthread_mutex_trylock(&mFrameBufferMutex.mMutex) == 0;
}

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferBase() { return import_UVideoFrameBufferData(); }
