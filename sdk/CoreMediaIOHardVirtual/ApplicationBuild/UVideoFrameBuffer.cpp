#include "UVideoFrameBuffer.h"

namespace UVideoFrameBuffer {
inline namespace ApplicationBuild {

Data::~Data() = default;

bool Data::ConstructData(const Format& format, void* data, unsigned long sizeBytes) {
  mFormat = format;
  mFrameBufferData = data;
  mFrameBufferDataSizeBytes = sizeBytes;
  return data && sizeBytes;
}

void Data::DestructData() {
  mFormat.Empty();
  mFrameBufferData = nullptr;
  mFrameBufferDataSizeBytes = 0;
}

// The mutex is made after the data and destroyed before it.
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

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferApplicationBuild() { return true; }
