// The video-digitizer components registered with this process (the window-grabbing Panecatch.VDIG among
// them) as capture devices of the sequence grabber: each component is a device named after it, with the
// digitizer's inputs as its inputs, captured through the digitizer requests a capture client makes.
#include "Components.h"
#include "VideoCaptureDevice.h"
#include "VideoDigitizer.h"

#include <CarbonCore/MacMemory.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace QuickTimeEngine {

namespace {

std::string PascalText(const unsigned char* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

std::string ComponentName(Component component) {
  Handle name = NewHandle(0);
  std::string text;
  if (name && GetComponentInfo(component, nullptr, name, nullptr, nullptr) == noErr && GetHandleSize(name) > 0)
    text = PascalText(reinterpret_cast<const unsigned char*>(*name));
  if (name) DisposeHandle(name);
  return text;
}

// The names of an open digitizer's inputs: none when it counts none (a window grabber with no program to
// offer), one when it does not count them.
std::vector<std::string> InputNames(ComponentInstance digitizer) {
  short last = 0;
  if (VDGetNumberOfInputs(digitizer, &last) != noErr) last = 0;
  std::vector<std::string> names;
  for (short input = 0; input <= last; ++input) {
    Str255 name{};
    if (VDGetInputName(digitizer, input, name) != noErr) return {};
    names.push_back(PascalText(name));
  }
  return names;
}

class DigitizerComponentDevice : public VideoCaptureDevice {
public:
  DigitizerComponentDevice(Component component, std::vector<std::string> inputs)
      : mComponent(component), mInputs(std::move(inputs)) {}
  ~DigitizerComponentDevice() override { Stop(); }

  OSErr Prepare(int input, int, int, VideoFormat& outFormat) override {
    Stop();
    if (input < 0 || size_t(input) >= mInputs.size()) return paramErr;
    mDigitizer = OpenComponent(mComponent);
    if (!mDigitizer) return noDeviceForChannel;
    // By name: a digitizer's inputs may come in another order in each instance (windows come and go).
    const std::vector<std::string> now = InputNames(mDigitizer);
    const auto found = std::find(now.begin(), now.end(), mInputs[size_t(input)]);
    if (found == now.end()) return Fail(noDeviceForChannel);
    if (now.size() > 1 && VDSetInput(mDigitizer, short(found - now.begin())) != noErr) return Fail(noDeviceForChannel);
    ImageDescriptionHandle description = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    if (!description) return Fail(memFullErr);
    const OSErr described = OSErr(VDGetImageDescription(mDigitizer, description));
    const ImageDescription d = described == noErr ? **description : ImageDescription{};
    DisposeHandle(reinterpret_cast<Handle>(description));
    if (described != noErr || d.width <= 0 || d.height <= 0) return Fail(noDeviceForChannel);
    VideoFormat format;
    format.width = d.width;
    format.height = d.height;
    if (d.cType == k2vuyPixelFormat) {
      format.codecType = k2vuyPixelFormat;
      format.rowBytes = long(d.width) * 2;
    } else if ((d.cType == kRawCodecType && d.depth == 32) || d.cType == k32ARGBPixelFormat) {
      format.codecType = k32ARGBPixelFormat;
      format.rowBytes = long(d.width) * 4;
    } else {
      return Fail(noCodecErr);
    }
    format.frameBytes = format.rowBytes * d.height;
    if (VDSetCompressionOnOff(mDigitizer, true) != noErr) return Fail(noDeviceForChannel);
    mFrame.assign(size_t(format.frameBytes), 0);
    outFormat = format;
    return noErr;
  }

  OSErr Start() override { return mDigitizer ? noErr : OSErr(noDeviceForChannel); }

  // The digitizer's next frame, copied at once so that the digitizer has its buffer back before the grabber
  // hands the frame on.
  OSErr ReadSample(VideoSample& outSample) override {
    outSample = {};
    if (!mDigitizer) return noErr;
    UInt8 queued = 0;
    Ptr data = nullptr;
    long size = 0;
    if (VDCompressOneFrameAsync(mDigitizer) != noErr ||
        VDCompressDone(mDigitizer, &queued, &data, &size, nullptr) != noErr || !queued || !data)
      return noErr;  // no frame this time
    const bool whole = size_t(size) >= mFrame.size();
    if (whole) std::memcpy(mFrame.data(), data, mFrame.size());
    VDReleaseCompressBuffer(mDigitizer, data);
    if (!whole) return noErr;
    outSample.data = mFrame.data();
    outSample.size = mFrame.size();
    return noErr;
  }

  void Stop() override {
    if (mDigitizer) CloseComponent(mDigitizer);
    mDigitizer = nullptr;
  }

private:
  OSErr Fail(OSErr err) {
    Stop();
    return err;
  }

  Component mComponent;
  std::vector<std::string> mInputs;  // as listed
  ComponentInstance mDigitizer = nullptr;
  std::vector<UInt8> mFrame;
};

}  // namespace

void AddDigitizerComponentDevices(std::vector<VideoCaptureDeviceInfo>& devices) {
  ComponentDescription looking{videoDigitizerComponentType, 0, 0, 0, 0};
  for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
    ComponentInstance digitizer = OpenComponent(c);
    if (!digitizer) continue;
    std::vector<std::string> inputs = InputNames(digitizer);
    CloseComponent(digitizer);
    if (inputs.empty()) continue;
    std::string name = ComponentName(c);
    devices.push_back({name.empty() ? inputs.front() : name, inputs,
                       [c, inputs] { return std::make_unique<DigitizerComponentDevice>(c, inputs); }});
  }
}

}  // namespace QuickTimeEngine
