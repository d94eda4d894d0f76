// The client of a shared camera component: loads the component bundle from the QuickTime components
// folders on first use and calls its exported functions by name. Loading is lazy and tried again on
// every call while it fails; no function pointer is kept between calls.
#pragma once

#include "shared_camera_buffer.h"

#include <CoreX/CorePlugInBundle.h>

class shared_vdig_bundle : public CorePlugInBundle {
public:
  // The export names, in the order of the interface.
  static const CFStringRef kCameraComponentFunction;   // "__public_fn_"
  static const CFStringRef kCameraComponentFunction0;  // "__public_fn0"
  static const CFStringRef kCameraComponentFunction1;
  static const CFStringRef kCameraComponentFunction2;
  static const CFStringRef kCameraComponentFunction3;
  static const CFStringRef kCameraComponentFunction4;
  static const CFStringRef kCameraComponentFunction5;  // "__public_fn5"
  // Look every export up once when the bundle has loaded.
  static bool sVerifyFunctionPointers;

  // `fileName` ("Lumivex.VDIG.component", a constant string) and `baseName` ("Lumivex.VDIG") are
  // stored only when both are given.
  shared_vdig_bundle(CFStringRef fileName, const char* baseName);
  ~shared_vdig_bundle() override;

  bool SetBundleNames(CFStringRef fileName, const char* baseName);

  // A readable file of the component's name in the user's or the system's QuickTime folder.
  bool AlreadyInstalledSomewhere() const override;
  bool IsInstalledAndLoaded() const { return IsLoaded(); }
  // 1: a link in the user's QuickTime folder to the application's PlugIns copy, unless installed
  // somewhere already; 0: unloads and removes that link.
  bool InstallLocalLibraryQuickTime(int install);
  void VerifyBundleFunctionPointers();

  int SetCameraControl(tagSHARED_CAMERA_CONTROL* control) { return __SetCameraControl(control); }
  int GetWriteableFrameBuffer_N(int n, tagSHARED_CAMERA_BUFFER* buffer) { return __GetWriteableFrameBuffer_N(n, buffer); }
  int SetCurrentReadBuffer(void* frame) { return __SetCurrentReadBuffer(frame); }
  int GetCurrentReadBuffer(tagSHARED_CAMERA_BUFFER* buffer) { return __GetCurrentReadBuffer(buffer); }
  bool TryLockFrameBuffer(void* frame) { return __TryLockFrameBuffer(frame) != 0; }
  bool LockFrameBuffer(void* frame) { return __LockFrameBuffer(frame) != 0; }
  bool UnLockFrameBuffer(void* frame) { return __UnLockFrameBuffer(frame) != 0; }

protected:
  int __SetCameraControl(tagSHARED_CAMERA_CONTROL* control);
  int __GetWriteableFrameBuffer_N(int n, tagSHARED_CAMERA_BUFFER* buffer);
  int __SetCurrentReadBuffer(void* frame);
  int __GetCurrentReadBuffer(tagSHARED_CAMERA_BUFFER* buffer);
  int __TryLockFrameBuffer(void* frame);
  int __LockFrameBuffer(void* frame);
  int __UnLockFrameBuffer(void* frame);

private:
  // Loads the component when needed and looks the export up; null when either fails.
  void* FunctionForName(CFStringRef name);
};
