// The digitizer requests of a capture client mapped onto a device derived from T_config_VDIG_device.
// A component's dispatch entry is one line:
//
//   extern "C" ComponentResult QVDIG_DATA_ComponentDispatch(ComponentParameters* p, Handle storage) {
//     return T_VDIG_component<MY_DEVICE>::Dispatch(p, storage);
//   }
//
// The device is made and connected when an instance opens, disconnected and deleted when it closes.
// What the dispatch asks of DEVICE, beside the base's operations:
//   ComponentResult GetFrame(bool* ready, char** frame, long* size);  // the next frame, or an error
//   ComponentResult ReleaseCompressBuffer(char* frame);
#pragma once

#include <QuickTime/ComponentDispatch.h>
#include <QuickTime/VideoDigitizer.h>

#include <cstdint>
#include <new>

template <class DEVICE>
class T_VDIG_component {
public:
  static ComponentResult Dispatch(ComponentParameters* params, Handle storage) {
    if (!params) return paramErr;
    if (params->what == kComponentOpenSelect) return Open(ComponentInstance(Pointer(params, 0)));
    auto* self = reinterpret_cast<T_VDIG_component*>(storage);  // the storage is the instance's object
    switch (params->what) {
      case kComponentCloseSelect:
        delete self;
        return noErr;
      case kComponentCanDoSelect:
        return CanDo(SInt16(params->params[0])) ? 1 : 0;
      case kComponentVersionSelect:
        return 0x00020008;
    }
    if (!self) return badComponentInstance;
    return self->Request(params);
  }

private:
  T_VDIG_component() { mDevice.Connect(); }
  ~T_VDIG_component() { mDevice.Disconnect(); }

  static ComponentResult Open(ComponentInstance self) {
    auto* instance = new (std::nothrow) T_VDIG_component;
    if (!instance) return memFullErr;
    SetComponentInstanceStorage(self, reinterpret_cast<Handle>(instance));
    return noErr;
  }

  static bool CanDo(SInt16 what) {
    return (what >= kComponentVersionSelect && what <= kComponentOpenSelect) ||
           (what >= kVDGetMaxSrcRectSelect && what <= kVDReleaseCompressBufferSelect);
  }

  static void* Pointer(const ComponentParameters* params, int n) {
    return reinterpret_cast<void*>(intptr_t(params->params[n]));
  }

  ComponentResult Request(ComponentParameters* params) {
    switch (params->what) {
      case kVDGetMaxSrcRectSelect:
        mDevice.GetMaxSrcRectFromDevice(static_cast<Rect*>(Pointer(params, 1)));
        return noErr;
      case kVDGetInputNameSelect:
        return mDevice.GetDeviceName(static_cast<StringPtr>(Pointer(params, 1)), params->params[0]);
      case kVDGetImageDescriptionSelect:
        return Describe(static_cast<ImageDescription*>(Pointer(params, 0)));
      case kVDSetCompressionOnOffSelect:
        return mDevice.SetCompressionOnOff(int(params->params[0]));
      case kVDCompressOneFrameAsyncSelect:
        return Grab();
      case kVDCompressDoneSelect:
        return Done(static_cast<UInt8*>(Pointer(params, 0)), static_cast<Ptr*>(Pointer(params, 1)),
                    static_cast<long*>(Pointer(params, 2)), static_cast<UInt8*>(Pointer(params, 3)));
      case kVDReleaseCompressBufferSelect:
        return mDevice.ReleaseCompressBuffer(static_cast<char*>(Pointer(params, 0)));
    }
    return badComponentSelector;
  }

  ComponentResult Describe(ImageDescription* description) const {
    if (!description) return paramErr;
    description->cType = DEVICE::kPixelFormat;
    description->width = SInt16(DEVICE::kFrameWidthPixels);
    description->height = SInt16(DEVICE::kFrameHeightPixels);
    description->hRes = description->vRes = 72 << 16;
    description->dataSize = DEVICE::kFrameSizeBytes;
    description->frameCount = 1;
    description->depth = SInt16(DEVICE::kPixelSizeBytes * 8);
    description->clutID = -1;
    return noErr;
  }

  // The frame waits here until the client takes it.
  ComponentResult Grab() {
    bool ready = false;
    char* frame = nullptr;
    long size = 0;
    const ComponentResult result = mDevice.GetFrame(&ready, &frame, &size);
    mReady = result == noErr && ready && frame;
    mFrame = mReady ? frame : nullptr;
    mSize = mReady ? size : 0;
    return result;
  }

  ComponentResult Done(UInt8* queued, Ptr* data, long* size, UInt8* similarity) {
    if (!queued || !data || !size) return paramErr;
    *queued = mReady ? 1 : 0;
    *data = mFrame;
    *size = mSize;
    if (similarity) *similarity = 0;
    mReady = false;
    mFrame = nullptr;
    mSize = 0;
    return noErr;
  }

  DEVICE mDevice;
  bool mReady = false;
  char* mFrame = nullptr;
  long mSize = 0;
};
