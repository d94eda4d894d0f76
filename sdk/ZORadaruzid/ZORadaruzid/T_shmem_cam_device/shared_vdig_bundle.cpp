/*
 * Passes camera calls on to functions that a component bundle exports. The wrappers at the end ask
 * FunctionForName for their export, cast the untyped pointer to that export's signature and call
 * it. FunctionForName loads the bundle by mFileName first when it isn't loaded, so no separate
 * load call has to come before a camera call. A bundle that won't load and an export that isn't
 * found both end as 0, the same value a function may return itself.
 */
#include "shared_vdig_bundle.h"

#include <CoreX/CoreUnixPath.h>

const CFStringRef shared_vdig_bundle::kCameraComponentFunction = CFSTR("__public_fn_");
const CFStringRef shared_vdig_bundle::kCameraComponentFunction0 = CFSTR("__public_fn0");
const CFStringRef shared_vdig_bundle::kCameraComponentFunction1 = CFSTR("__public_fn1");
const CFStringRef shared_vdig_bundle::kCameraComponentFunction2 = CFSTR("__public_fn2");
const CFStringRef shared_vdig_bundle::kCameraComponentFunction3 = CFSTR("__public_fn3");
const CFStringRef shared_vdig_bundle::kCameraComponentFunction4 = CFSTR("__public_fn4");
const CFStringRef shared_vdig_bundle::kCameraComponentFunction5 = CFSTR("__public_fn5");
bool shared_vdig_bundle::sVerifyFunctionPointers = true;

// The base class gets both names or neither: one null argument makes both null.
shared_vdig_bundle::shared_vdig_bundle(CFStringRef fileName, const char* baseName)
    : CorePlugInBundle(fileName && baseName ? fileName : nullptr, fileName && baseName ? baseName : nullptr) {}

shared_vdig_bundle::~shared_vdig_bundle() = default;

bool shared_vdig_bundle::SetBundleNames(CFStringRef fileName, const char* baseName) {
  // A refused call leaves the earlier names in place.
  if (!fileName || !baseName) return false;
  mFileName = fileName;
  mBaseName = baseName;
  return true;
}

bool shared_vdig_bundle::AlreadyInstalledSomewhere() const {
  for (const CFBaseDLL::Location location : {CFBaseDLL::kLocationUserQuickTime, CFBaseDLL::kLocationSystemQuickTime}) {
    CFURLRef url = CFBaseDLL::URLOfNameInLocation(mFileName, location);
    if (!url) continue;
    const CoreUnixPath path(url);
    // The URL is owned here and released before the return below can leave the loop.
    CFRelease(url);
    if (CoreUnixPath::FileExistsRead(path)) return true;
  }
  return false;
}

bool shared_vdig_bundle::InstallLocalLibraryQuickTime(int install) {
  // Any nonzero value installs, so -1 counts like 1.
  return InstallLocation(install != 0, CFBaseDLL::kLocationUserQuickTime);
}

void shared_vdig_bundle::VerifyBundleFunctionPointers() {
  if (!sVerifyFunctionPointers || !IsLoaded()) return;
  // The results are dropped: a missing export doesn't undo the load, and its wrapper simply
  // returns 0 later.
  for (CFStringRef name : {kCameraComponentFunction, kCameraComponentFunction0, kCameraComponentFunction1,
                           kCameraComponentFunction2, kCameraComponentFunction3, kCameraComponentFunction4,
                           kCameraComponentFunction5})
    (void)GetFunctionPointerForName(name);
}

void* shared_vdig_bundle::FunctionForName(CFStringRef name) {
  // The exports are looked up only by the call that did the loading, not on later calls.
  if (!IsLoaded() && LoadQuickTimeComponentBundle(mFileName)) VerifyBundleFunctionPointers();
  if (!IsLoaded()) return nullptr;
  return GetFunctionPointerForName(name);
}

int shared_vdig_bundle::__SetCameraControl(tagSHARED_CAMERA_CONTROL* control) {
  auto function = reinterpret_cast<SharedCameraControlFunction>(FunctionForName(kCameraComponentFunction));
  return function ? function(control) : 0;
}

int shared_vdig_bundle::__GetWriteableFrameBuffer_N(int n, tagSHARED_CAMERA_BUFFER* buffer) {
  auto function = reinterpret_cast<SharedCameraWriteBufferFunction>(FunctionForName(kCameraComponentFunction0));
  return function ? function(n, buffer) : 0;
}

int shared_vdig_bundle::__SetCurrentReadBuffer(void* frame) {
  auto function = reinterpret_cast<SharedCameraPointerFunction>(FunctionForName(kCameraComponentFunction1));
  return function ? function(frame) : 0;
}

// Without the function the buffer isn't touched, so callers must check for 0 before they read it.
int shared_vdig_bundle::__GetCurrentReadBuffer(tagSHARED_CAMERA_BUFFER* buffer) {
  auto function = reinterpret_cast<SharedCameraBufferFunction>(FunctionForName(kCameraComponentFunction2));
  return function ? function(buffer) : 0;
}

int shared_vdig_bundle::__TryLockFrameBuffer(void* frame) {
  auto function = reinterpret_cast<SharedCameraPointerFunction>(FunctionForName(kCameraComponentFunction3));
  return function ? function(frame) : 0;
}

// With no component the 0 becomes false in LockFrameBuffer, so the caller sees a lock that wasn't
// taken.
int shared_vdig_bundle::__LockFrameBuffer(void* frame) {
  auto function = reinterpret_cast<SharedCameraPointerFunction>(FunctionForName(kCameraComponentFunction4));
  return function ? function(frame) : 0;
}

int shared_vdig_bundle::__UnLockFrameBuffer(void* frame) {
  auto function = reinterpret_cast<SharedCameraPointerFunction>(FunctionForName(kCameraComponentFunction5));
  return function ? function(frame) : 0;
}
