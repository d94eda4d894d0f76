// The simulated hardware of the virtual camera: one device, one video format, three frame rates; it answers
// fixed values or stores what it is told.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace CMIO::DPA::HardVirtual {

// Picks a row of the format table by number. Stream uses the same number as the key of its own
// format map.
typedef uint32_t FrameType;

struct FrameFormat {
  FrameType mFrameType;
  uint32_t mCodec;
  uint32_t mWidth;
  uint32_t mHeight;
};

// One device as the hardware reports it. PlugIn matches devices on mGUID alone, so a new path
// under a known GUID does not count as a change.
struct DeviceState {
  uint64_t mGUID;
  // Handed on as a C string, so the text and its ending null must fit in the 512 bytes, which
  // leaves room for 511 characters.
  char mRegistryPath[512];
};

}  // namespace CMIO::DPA::HardVirtual

namespace CMIO::DP::HardVirtual {

// Only named here: PlugIn.h includes this header and holds a HardwareVirtual by value, so
// including it back would make a circle.
class PlugIn;
class Device;
typedef Device HardwareDevice;

constexpr double kDeviceDefaultFrameRate = 30.0;
constexpr double kDeviceDefaultNSTCFrameRate = 29.97;
constexpr double kDeviceDefaultPALFrameRate = 25.0;

// Must not return. The checks below have no other way out, and coming back from here would let add
// write past the end of its storage.
[[noreturn]] void HardwareVirtualAssertionFailed(const char* operation, const char* expression);

// A fixed-capacity list handed from the hardware layer to its callers, who start from an empty array and free
// mArray when done.
template <class T>
struct AutobotUnboundedArray {
  // Either null or memory from the malloc family, because Allocate and the callers pass it to
  // free.
  T* mArray = nullptr;
  // Number of stored elements, kept at or below mArraySize by the test in add.
  uint32_t mArrayCount = 0;
  uint32_t mArraySize = 0;

  // Replaces any storage: n free slots and no elements.
  void Allocate(uint32_t n) {
    std::free(mArray);
    mArray = nullptr;
    mArraySize = 0;
    mArrayCount = 0;  // the old elements went with the old storage
    // A request for zero still asks for one slot, so a null result means only that memory ran out.
    // The spare slot stays out of reach because mArraySize is set to the requested 0. The slots
    // are zeroed without running a constructor, so T has to be a plain type.
    mArray = static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
    if (mArray == nullptr) HardwareVirtualAssertionFailed("Allocate", "mArray!=NULL");
    mArraySize = n;
  }
  // The storage does not grow: after Allocate(3), three calls succeed and the fourth ends in the
  // assertion. The result is true whenever the call returns.
  bool add(const T& value) {
    if (mArray == nullptr) HardwareVirtualAssertionFailed("add", "mArray!=NULL");
    if (!(mArrayCount < mArraySize)) HardwareVirtualAssertionFailed("add", "mArrayCount<mArraySize");
    mArray[mArrayCount++] = value;
    return true;
  }
  T& operator[](uint32_t index) {
    // Only stored elements may be read: the slot at the count holds nothing.
    if (!(index < mArrayCount)) HardwareVirtualAssertionFailed("operator[]", "index<mArrayCount");
    if (!(mArrayCount <= mArraySize)) HardwareVirtualAssertionFailed("operator[]", "mArrayCount<=mArraySize");
    return mArray[index];
  }
};

class HardwareVirtual {
public:
  static void Launch() {}

  // Called from PlugIn's initializer list, when the plug-in's base is ready but its constructor
  // body has not run. The reference can be kept at that point, but the plug-in is not yet
  // complete.
  explicit HardwareVirtual(PlugIn& plugIn);
  ~HardwareVirtual();
  HardwareVirtual(const HardwareVirtual&) = delete;
  HardwareVirtual& operator=(const HardwareVirtual&) = delete;

  // The format-table row of a frame type; unknown types answer (10, ARGB, 720 x 480).
  static DPA::HardVirtual::FrameFormat FormatForFrameType(DPA::HardVirtual::FrameType frameType);
  // The frame type of the table row with that codec and size; false when no row has them.
  static bool FrameTypeForFormat(uint32_t codec, uint32_t width, uint32_t height,
                                 DPA::HardVirtual::FrameType& frameType);

  void StartUp();
  // PlugIn calls this from Teardown and again from its destructor, so it has to bear a second call
  // on the same object.
  void ShutDown();
  void HardwareGetDeviceStates(AutobotUnboundedArray<DPA::HardVirtual::DeviceState>& states);
  bool DeviceRegister(HardwareDevice& device);
  bool DeviceUnRegister(HardwareDevice& device);
  void DeviceGetProperties(HardwareDevice& device, uint64_t timeStamp, const CMIOObjectPropertyAddress& address,
                           AutobotUnboundedArray<CMIOObjectPropertyAddress>& addresses);
  void DeviceGetStreamConfiguration(HardwareDevice& device, CMIOObjectPropertyScope direction,
                                    AutobotUnboundedArray<uint32_t>& counts);
  void DeviceGetFormatDescriptions(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                                   AutobotUnboundedArray<DPA::HardVirtual::FrameFormat>& formats);
  // The rates belong to one frame type, so Stream asks again for each format it lists.
  void DeviceGetFrameRates(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                           DPA::HardVirtual::FrameType frameType, AutobotUnboundedArray<double>& rates);
  // Answers a frame type and not a whole format; Stream looks it up in its map and sets no current
  // format when the map lacks it.
  DPA::HardVirtual::FrameType DeviceGetFormatDescription(HardwareDevice& device, CMIOObjectPropertyScope direction,
                                                         uint32_t channel);
  void DeviceSetFormatDescription(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                                  DPA::HardVirtual::FrameType frameType);
  double DeviceGetFrameRate(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  void DeviceSetFrameRate(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel, double rate);
  void DeviceStartStream(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  void DeviceStopStream(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  CMIOStreamDeck DeviceGetDeck(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  double DeviceGetDeckTimecode(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  uint32_t DeviceGetDeckCueing(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  void DeviceDeckPlay(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  void DeviceDeckStop(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel);
  void DeviceDeckJog(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel, int32_t speed);
  void DeviceDeckCueTo(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                       double frameNumber, bool playOnCue);
  void DeviceSetEndOfData(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                          uint32_t endOfData);
  void DeviceSetNoDataTimeout(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                              uint32_t milliseconds);
  void DeviceSetDeviceSyncTimeout(HardwareDevice& device, CMIOObjectPropertyScope direction, uint32_t channel,
                                  uint32_t milliseconds);
  void DeviceSetClientSyncDiscontinuity(HardwareDevice& device, bool discontinuity);
  void DeviceSetExcludeNonDALAccess(HardwareDevice& device, bool exclude);
  void DeviceSetDeviceMaster(HardwareDevice& device, pid_t master);
  bool DeviceGetDeviceIsRunningSomewhere(HardwareDevice& device);
  bool DeviceGetExcludeNonDALAccess(HardwareDevice& device);
  pid_t DeviceGetDeviceMaster(HardwareDevice& device);

private:
  PlugIn& mPlugIn;
  // There is one rate and one format for the whole object, with no separate value for a direction
  // or channel.
  double mFrameRate = kDeviceDefaultFrameRate;
  // The same row that FormatForFrameType gives for unknown types, so the starting format is 720 x
  // 480 ARGB.
  DPA::HardVirtual::FrameType mFormat = 10;
};

}  // namespace CMIO::DP::HardVirtual
