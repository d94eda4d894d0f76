/*
 * Stands in for a hardware driver: it answers the device's questions with fixed values and accepts
 * its commands with no more than a trace. One device with one stream and one format is reported,
 * at a choice of three rates. The only settings it keeps are the current frame type and frame
 * rate, which are shared by all streams and directions because those arguments are ignored. A
 * table ties frame type numbers to pixel format and size, and can be searched both ways.
 */
#include "HardwareVirtual.h"

#include "CameraInput.h"
#include "Device.h"
#include "Trace.h"

#include <cstring>

namespace CMIO::DP::HardVirtual {

using DPA::HardVirtual::DeviceState;
using DPA::HardVirtual::FrameFormat;
using DPA::HardVirtual::FrameType;

// Prints the failed expression and ends the process, so code after a failed check never runs.
void HardwareVirtualAssertionFailed(const char* operation, const char* expression) {
  std::fprintf(stderr, "%s: CMIO_DP_HardVirtual_HardwareVirtual: assertion failed: %s\n", operation, expression);
  std::abort();
}

HardwareVirtual::HardwareVirtual(PlugIn& plugIn) : mPlugIn(plugIn) {
  Trace("CMIO::DP::HardwareVirtual::HardwareVirtua()\n");
}

HardwareVirtual::~HardwareVirtual() { Trace("CMIO::DP::HardwareVirtual::~HardwareVirtua()\n"); }

// An unknown type falls back to row 10, and the result carries the number 10 rather than the one
// asked for: 13 gives 720 by 480 ARGB with type 10. Compare mFrameType with the argument to detect
// this.
FrameFormat HardwareVirtual::FormatForFrameType(FrameType frameType) {
  // These are Core Video pixel format codes: '2vuy' is packed 8-bit 4:2:2, and 32 is 32-bit ARGB.
  constexpr uint32_t k2vuy = '2vuy', kARGB = 32;
  switch (frameType) {
    case 0: return {0, k2vuy, 720, 480};
    case 11: return {11, kARGB, 640, 480};
    case 12: return {12, kARGB, 1024, 768};
    case 14: return {14, kARGB, 1280, 720};
    case 15: return {15, k2vuy, 640, 480};
    case 16: return {16, k2vuy, 1024, 768};
    case 17: return {17, k2vuy, 1280, 960};
    default: return {10, kARGB, 720, 480};
  }
}

// The reverse lookup needs codec, width and height to match exactly. ARGB at 1280 by 720 gives 14,
// while '2vuy' at that size gives false and leaves frameType untouched.
bool HardwareVirtual::FrameTypeForFormat(uint32_t codec, uint32_t width, uint32_t height, FrameType& frameType) {
  // Lists the rows of the switch in FormatForFrameType, including its default row 10. A type added
  // there must be added here too, or this search won't find it.
  for (FrameType row : {0u, 10u, 11u, 12u, 14u, 15u, 16u, 17u}) {
    const FrameFormat format = FormatForFrameType(row);
    if (format.mCodec == codec && format.mWidth == width && format.mHeight == height) {
      frameType = format.mFrameType;
      return true;
    }
  }
  return false;
}

void HardwareVirtual::StartUp() { Trace("CMIO::DP::HardwareVirtual::StartUp()\n"); }
void HardwareVirtual::ShutDown() { Trace("CMIO::DP::HardwareVirtual::ShutDown()\n"); }

void HardwareVirtual::HardwareGetDeviceStates(AutobotUnboundedArray<DeviceState>& states) {
  states.Allocate(3);
  DeviceState state{};
  state.mGUID = CameraInput_Lumivex::kDeviceGUID;
  // Copies at most one byte less than the array holds; the zeroed state supplies the terminator
  // even when a long path is cut.
  std::strncpy(state.mRegistryPath, CameraInput_Lumivex::kDeviceIORegistryPath, sizeof state.mRegistryPath - 1);
  states.add(state);
  Trace("CMIO::DP::HardwareVirtual::DeviceGetDeviceStates()\n");
}

// No record of devices is kept, so registering and unregistering succeed every time, in any order.
bool HardwareVirtual::DeviceRegister(HardwareDevice& device) {
  Trace("CMIO::DP::HardwareVirtual::DeviceRegister(%08llx)\n", (unsigned long long)device.GetGUID());
  return true;
}

bool HardwareVirtual::DeviceUnRegister(HardwareDevice& device) {
  Trace("CMIO::DP::HardwareVirtual::DeviceUnRegister(%08llx)\n", (unsigned long long)device.GetGUID());
  return true;
}

// Adds nothing to the array, so the caller sees no changed properties for any interval.
void HardwareVirtual::DeviceGetProperties(HardwareDevice&, uint64_t, const CMIOObjectPropertyAddress&,
                                          AutobotUnboundedArray<CMIOObjectPropertyAddress>&) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetProperties()\n");
}

void HardwareVirtual::DeviceGetStreamConfiguration(HardwareDevice&, CMIOObjectPropertyScope,
                                                   AutobotUnboundedArray<uint32_t>& counts) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetStreamConfiguration()\n");
  // One entry with the value 1, whatever the direction, which makes Device::CreateStreams create a
  // single stream.
  counts.Allocate(5);
  counts.add(1);
}

// Offers only the live input's default format; the other rows of the table are not advertised.
void HardwareVirtual::DeviceGetFormatDescriptions(HardwareDevice&, CMIOObjectPropertyScope, uint32_t,
                                                  AutobotUnboundedArray<FrameFormat>& formats) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetFormatDescriptions()\n");
  formats.Allocate(3);
  formats.add(FormatForFrameType(CameraInput_Lumivex::sDefaultFormatDescription));
}

// The frame type is ignored, so every format has the same three rates.
void HardwareVirtual::DeviceGetFrameRates(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, FrameType,
                                          AutobotUnboundedArray<double>& rates) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetFrameRates()\n");
  rates.Allocate(3);
  rates.add(kDeviceDefaultFrameRate);
  rates.add(kDeviceDefaultNSTCFrameRate);
  rates.add(kDeviceDefaultPALFrameRate);
}

FrameType HardwareVirtual::DeviceGetFormatDescription(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetFormatDescription()\n");
  return mFormat;
}

// Stores the type as given, without looking it up in the table, and DeviceGetFormatDescription
// returns the same number.
void HardwareVirtual::DeviceSetFormatDescription(HardwareDevice&, CMIOObjectPropertyScope, uint32_t,
                                                 FrameType frameType) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetFormatDescription()\n");
  mFormat = frameType;
}

double HardwareVirtual::DeviceGetFrameRate(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetFrameRate()\n");
  return mFrameRate;
}

// Stores the rate as given, without comparing it to the list from DeviceGetFrameRates.
void HardwareVirtual::DeviceSetFrameRate(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, double rate) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetFrameRate()\n");
  mFrameRate = rate;
}

// Starts nothing: pictures come from the camera input's own timer, not from this object.
void HardwareVirtual::DeviceStartStream(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceStartStream()\n");
}
void HardwareVirtual::DeviceStopStream(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceStopStream()\n");
}
// There is no tape transport behind the device, so deck state, timecode and cueing read as zero
// and the deck commands below have no effect.
CMIOStreamDeck HardwareVirtual::DeviceGetDeck(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetDeck()\n");
  return CMIOStreamDeck{0, 0, 0};
}
double HardwareVirtual::DeviceGetDeckTimecode(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetDeckTimecode()\n");
  return 0.0;
}
uint32_t HardwareVirtual::DeviceGetDeckCueing(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetDeckCueing()\n");
  return 0;
}
void HardwareVirtual::DeviceDeckPlay(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceDeckPlay()\n");
}
void HardwareVirtual::DeviceDeckStop(HardwareDevice&, CMIOObjectPropertyScope, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceDeckStop()\n");
}
void HardwareVirtual::DeviceDeckJog(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, int32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceDeckJog()\n");
}
void HardwareVirtual::DeviceDeckCueTo(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, double, bool) {
  Trace("CMIO::DP::HardwareVirtual::DeviceDeckCueTo()\n");
}
void HardwareVirtual::DeviceSetEndOfData(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetEndOfData()\n");
}
// The timeout is not stored, so setting it changes nothing; the same goes for the device sync
// timeout.
void HardwareVirtual::DeviceSetNoDataTimeout(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetNoDataTimeout()\n");
}
void HardwareVirtual::DeviceSetDeviceSyncTimeout(HardwareDevice&, CMIOObjectPropertyScope, uint32_t, uint32_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetDeviceSyncTimeout()\n");
}
void HardwareVirtual::DeviceSetClientSyncDiscontinuity(HardwareDevice&, bool) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetClientSyncDiscontinuity()\n");
}
// Has no effect, which is why Device::SetExcludeNonDALAccess throws after calling it.
void HardwareVirtual::DeviceSetExcludeNonDALAccess(HardwareDevice&, bool) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetExcludeNonDALAccess()\n");
}
void HardwareVirtual::DeviceSetDeviceMaster(HardwareDevice&, pid_t) {
  Trace("CMIO::DP::HardwareVirtual::DeviceSetDeviceMaster()\n");
}
// A fixed answer that doesn't follow the streams; Device::IsDeviceRunningSomewhere uses the
// device's own running flag instead.
bool HardwareVirtual::DeviceGetDeviceIsRunningSomewhere(HardwareDevice&) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetDeviceIsRunningSomewhere()\n");
  return true;
}
// The device copies this into its flag at construction, so false is the one setting it accepts
// later.
bool HardwareVirtual::DeviceGetExcludeNonDALAccess(HardwareDevice&) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetExcludeNonDALAccess()\n");
  return false;
}
// No process has this ID, so -1 says that the device has no master. It stays so after
// DeviceSetDeviceMaster, which stores nothing.
pid_t HardwareVirtual::DeviceGetDeviceMaster(HardwareDevice&) {
  Trace("CMIO::DP::HardwareVirtual::DeviceGetDeviceMaster()\n");
  return -1;
}

}  // namespace CMIO::DP::HardVirtual
