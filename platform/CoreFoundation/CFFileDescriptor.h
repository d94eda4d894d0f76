// CFFileDescriptor: a file descriptor watched by a run loop. Callbacks are one-shot: after each callout the
// fired kinds must be enabled again.
#pragma once

#include "CFRunLoop.h"

namespace CF {
class FileDescriptor;
}

typedef CF::FileDescriptor* CFFileDescriptorRef;
typedef int CFFileDescriptorNativeDescriptor;

enum : CFOptionFlags {
  kCFFileDescriptorReadCallBack = 1UL << 0,
  kCFFileDescriptorWriteCallBack = 1UL << 1,
};

struct CFFileDescriptorContext {
  CFIndex version;
  void* info;
  void* (*retain)(void* info);
  void (*release)(void* info);
  CFStringRef (*copyDescription)(void* info);
};
typedef void (*CFFileDescriptorCallBack)(CFFileDescriptorRef f, CFOptionFlags callBackTypes, void* info);

CFTypeID CFFileDescriptorGetTypeID();
CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef alloc, CFFileDescriptorNativeDescriptor fd,
                                           Boolean closeOnInvalidate, CFFileDescriptorCallBack callout,
                                           const CFFileDescriptorContext* context);
CFFileDescriptorNativeDescriptor CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef f);
void CFFileDescriptorGetContext(CFFileDescriptorRef f, CFFileDescriptorContext* context);
void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes);
void CFFileDescriptorDisableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes);
// Stops the callbacks, invalidates the run-loop source and closes the descriptor when asked to at creation.
void CFFileDescriptorInvalidate(CFFileDescriptorRef f);
Boolean CFFileDescriptorIsValid(CFFileDescriptorRef f);
// The one source of the descriptor (the same object each time); the caller owns a reference.
CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef alloc, CFFileDescriptorRef f, CFIndex order);
