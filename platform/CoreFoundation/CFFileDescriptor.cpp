/*
 * Connects a file descriptor to a run loop through a source that reports which events are wanted
 * and turns readiness into a callout. The source holds a counted reference to the descriptor,
 * while the descriptor points back without one, so the pair forms no cycle. Validity, enabled
 * kinds and the back pointer are shared under RunLoopLock; callouts and closing happen after it is
 * dropped. A kind must be enabled before it can fire, and invalidation is final.
 */
#include "CFFileDescriptor.h"

#include "CFRunLoopImplementation.h"
#include "CFRunLoopSourceObject.h"

#include <unistd.h>

namespace CF {

class FileDescriptor final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFFileDescriptor");
    return type;
  }
  FileDescriptor(int fd, bool closeOnInvalidate, CFFileDescriptorCallBack callout,
                 const CFFileDescriptorContext* context)
      : Object(Type()), mFd(fd), mCloseOnInvalidate(closeOnInvalidate), mCallout(callout) {
    // The context is copied, and info is replaced by whatever retain returns, so that result is
    // what callouts receive and release is given.
    if (context) {
      mContext = *context;
      if (mContext.info && mContext.retain) mContext.info = mContext.retain(mContext.info);
    }
  }
  ~FileDescriptor() override { InvalidateNow(); }  // no source is left: each source retains its descriptor

  void Invalidate() {
    Retain();  // the source may hold the last reference
    InvalidateNow();
    Release();
  }
  void InvalidateNow();

  // The const members never change after construction, so they are read without the lock.
  const int mFd;
  const bool mCloseOnInvalidate;
  const CFFileDescriptorCallBack mCallout;
  CFFileDescriptorContext mContext{};
  // Under RunLoopLock.
  bool mValid = true;
  CFOptionFlags mEnabled = 0;
  RunLoopSource* mSource = nullptr;  // weak: the source retains the descriptor
};

namespace {

class FileDescriptorSource final : public RunLoopSource {
public:
  FileDescriptorSource(FileDescriptor* owner, CFIndex order) : RunLoopSource(order), mOwner(owner) {
    mOwner->Retain();
  }
  // The back pointer is cleared under the lock, but the owner is released after it: a last release
  // runs InvalidateNow, which takes the lock itself and may call the client's release function.
  ~FileDescriptorSource() override {
    {
      std::lock_guard lock(RunLoopLock());
      if (mOwner->mSource == this) mOwner->mSource = nullptr;
    }
    mOwner->Release();
  }

  // Takes no lock, so the caller must hold RunLoopLock. With nothing enabled it still returns the
  // descriptor, with zero events; -1 means it was invalidated.
  int DescriptorLocked(short* events) const override {
    if (!mOwner->mValid) return -1;
    *events = 0;
    if (mOwner->mEnabled & kCFFileDescriptorReadCallBack) *events |= RunLoopImplementation::kReadable;
    if (mOwner->mEnabled & kCFFileDescriptorWriteCallBack) *events |= RunLoopImplementation::kWritable;
    return mOwner->mFd;
  }

  // Works out under the lock what fires, then calls out without it, so the callout may enable
  // callbacks again or invalidate. With read and write enabled and only reading ready, read fires
  // and write stays enabled.
  void Perform(short ready) override {
    CFOptionFlags fired = 0;
    void* info = nullptr;
    {
      std::lock_guard lock(RunLoopLock());
      if (!mOwner->mValid) return;
      if (ready & RunLoopImplementation::kReadable) fired |= mOwner->mEnabled & kCFFileDescriptorReadCallBack;
      if (ready & RunLoopImplementation::kWritable) fired |= mOwner->mEnabled & kCFFileDescriptorWriteCallBack;
      mOwner->mEnabled &= ~fired;  // one-shot, as the callout expects
      if (!fired || !mOwner->mCallout) return;
      info = mOwner->mContext.info;
      // Alive through the callout: an invalidation (from the callout, or from another thread) releases it.
      if (info && mOwner->mContext.retain) info = mOwner->mContext.retain(info);
    }
    mOwner->mCallout(mOwner, fired, info);
    if (info && mOwner->mContext.release) mOwner->mContext.release(info);
  }

private:
  FileDescriptor* const mOwner;
};

}  // namespace

void FileDescriptor::InvalidateNow() {
  RunLoopSource* source = nullptr;
  {
    std::lock_guard lock(RunLoopLock());
    if (!mValid) return;
    // Flipping the flag under the lock lets one caller through, so the close and the context
    // release below happen once.
    mValid = false;
    mEnabled = 0;
    source = mSource;
    // The extra reference keeps the source alive between dropping the lock and invalidating it.
    if (source) source->Retain();
  }
  if (source) {
    source->Invalidate();
    source->Release();
  }
  // Closing comes after the source is invalidated, because the system may hand the same number to
  // a new file as soon as it is closed.
  if (mCloseOnInvalidate && mFd >= 0) close(mFd);
  if (mContext.info && mContext.release) mContext.release(mContext.info);
  mContext.info = nullptr;
}

}  // namespace CF

CFTypeID CFFileDescriptorGetTypeID() { return CF::FileDescriptor::Type(); }

CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef, CFFileDescriptorNativeDescriptor fd, Boolean closeOnInvalidate,
                                           CFFileDescriptorCallBack callout, const CFFileDescriptorContext* context) {
  if (fd < 0) return nullptr;
  return new CF::FileDescriptor(fd, closeOnInvalidate, callout, context);
}

CFFileDescriptorNativeDescriptor CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef f) { return f ? f->mFd : -1; }

void CFFileDescriptorGetContext(CFFileDescriptorRef f, CFFileDescriptorContext* context) {
  // The info pointer is copied without a retain, so the caller only borrows it.
  if (f && context) *context = f->mContext;
}

void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes) {
  if (!f) return;
  CF::RunLoopSource* source;
  {
    std::lock_guard lock(CF::RunLoopLock());
    if (!f->mValid) return;
    // Bits other than read and write are masked off. The source is told of the change after the
    // lock is dropped.
    f->mEnabled |= callBackTypes & (kCFFileDescriptorReadCallBack | kCFFileDescriptorWriteCallBack);
    source = f->mSource;
    if (source) source->Retain();
  }
  if (source) {
    source->Changed();
    source->Release();
  }
}

void CFFileDescriptorDisableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes) {
  if (!f) return;
  CF::RunLoopSource* source;
  {
    std::lock_guard lock(CF::RunLoopLock());
    // No validity test is needed: invalidation has already zeroed the flags, and clearing bits
    // leaves them zero.
    f->mEnabled &= ~callBackTypes;
    source = f->mSource;
    if (source) source->Retain();
  }
  if (source) {
    source->Changed();
    source->Release();
  }
}

void CFFileDescriptorInvalidate(CFFileDescriptorRef f) {
  if (f) f->Invalidate();
}

Boolean CFFileDescriptorIsValid(CFFileDescriptorRef f) {
  if (!f) return false;
  std::lock_guard lock(CF::RunLoopLock());
  return f->mValid;
}

CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef, CFFileDescriptorRef f, CFIndex order) {
  if (!f) return nullptr;
  std::lock_guard lock(CF::RunLoopLock());
  if (!f->mValid) return nullptr;
  if (f->mSource) {
    // An existing source is returned with one more reference, and its original order stands
    // whatever the argument says.
    f->mSource->Retain();
    return f->mSource;
  }
  // The reference from new goes to the caller; mSource is uncounted and is reset by the source's
  // destructor, after which a later call makes a new one.
  f->mSource = new CF::FileDescriptorSource(f, order);
  return f->mSource;
}
