/*
 * Owns a sequence grabber device list and walks the inputs of its devices in order. An
 * InputIterator is a device index and an input index with both names copied beside them; the step
 * helpers move the indices and GetDeviceInputNames then fills in the names. Devices without inputs
 * are passed over. The list is disposed through the component it was adopted with, so the two are
 * stored, moved and cleared together.
 */
#include "QSGDeviceList.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Names come from drivers and other components: never more than a Str63 holds.
void CopyName(const unsigned char* from, Str63 to) {
  // A length byte of 200 is cut to 63, which keeps the copy inside the 64 bytes of a Str63.
  const UInt8 length = std::min<UInt8>(from[0], 63);
  to[0] = length;
  std::memcpy(to + 1, from + 1, length);
}

// Compares exact bytes, so upper and lower case differ. Lengths are compared first, which keeps
// memcmp within both names.
bool SameName(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

// The text of a Pascal name as a C string.
void CText(const Str63 name, char (&out)[64]) {
  const UInt8 length = std::min<UInt8>(name[0], 63);
  std::memcpy(out, name + 1, length);
  out[length] = 0;
}

}  // namespace

// ---- InputIterator

bool QSGDeviceList::InputIterator::operator==(const InputIterator& other) const {
  // Names count too: an iterator whose names are not filled in differs from a filled one at the
  // same indices.
  return device == other.device && input == other.input && SameName(deviceName, other.deviceName) &&
         SameName(inputName, other.inputName);
}

void QSGDeviceList::InputIterator::Clear() {
  // Device 0, input 0 is already the first candidate, not a position before it.
  device = 0;
  deviceName[0] = 0;
  ClearInput();
}

void QSGDeviceList::InputIterator::ClearInput() {
  input = 0;
  inputName[0] = 0;
}

const char* QSGDeviceList::InputIterator::Description() const {
  // One buffer per thread: the text lasts until the next call on the same thread.
  static thread_local char sDescription[256];
  char deviceText[64], inputText[64];
  CText(deviceName, deviceText);
  CText(inputName, inputText);
  std::snprintf(sDescription, sizeof sDescription, "Camera Device[%d]:'%s' Input[%d]:'%s' \n", device, deviceText,
                input, inputText);
  return sDescription;
}

void QSGDeviceList::InputIterator::Log(const char* label) const {
  CoreMachDebugLog("QSGDeviceList::InputIterator %s:%s\n", label ? label : "", Description());
}

// ---- the list

QSGDeviceList::QSGDeviceList(QSGDeviceList&& other) noexcept
    : mDeviceList(other.mDeviceList), mComponent(other.mComponent) {
  // The emptied source has nothing left to dispose, so the list is released once.
  other.mDeviceList = nullptr;
  other.mComponent = nullptr;
}

QSGDeviceList& QSGDeviceList::operator=(QSGDeviceList&& other) noexcept {
  if (this != &other) {
    // The list held so far goes first, as its pointers are about to be overwritten.
    Dispose();
    mDeviceList = other.mDeviceList;
    mComponent = other.mComponent;
    other.mDeviceList = nullptr;
    other.mComponent = nullptr;
  }
  return *this;
}

QSGDeviceList::~QSGDeviceList() { Dispose(); }

// Takes over the list and releases the previous one first, so it must not be given the list it
// already holds.
void QSGDeviceList::Adopt(SeqGrabComponent component, SGDeviceList list) {
  Dispose();
  mComponent = component;
  mDeviceList = list;
}

void QSGDeviceList::Dispose() {
  if (mDeviceList && mComponent) VERIFY_OSERR(SGDisposeDeviceList(mComponent, mDeviceList));
  mDeviceList = nullptr;
  mComponent = nullptr;
}

// A negative count is treated as 0.
SInt16 QSGDeviceList::DeviceCount() const { return IsValid() ? std::max<SInt16>((**mDeviceList).count, 0) : 0; }

bool QSGDeviceList::GetDeviceNameCount(SInt16& outCount) const {
  outCount = 0;
  if (!VERIFY(IsValid())) return false;
  outCount = DeviceCount();
  return true;
}

bool QSGDeviceList::IsValidDevice(SInt16 index) const { return IsValid() && index >= 0 && index < DeviceCount(); }

bool QSGDeviceList::GetDeviceName(SInt16 index, SGDeviceName& outDeviceName) const {
  if (!IsValidDevice(index)) return false;
  outDeviceName = (**mDeviceList).entry[index];
  // The struct copy above brings the length byte as it was; this limits it to 63.
  CopyName((**mDeviceList).entry[index].name, outDeviceName.name);
  return true;
}

bool QSGDeviceList::GetDeviceName(SInt16 index, Str63 outName) const {
  outName[0] = 0;
  if (!VERIFY(IsValidDevice(index))) return false;
  CopyName((**mDeviceList).entry[index].name, outName);
  return true;
}

// True with a count of 0 means the device exists but has no inputs; false means there is no such
// device.
bool QSGDeviceList::GetDeviceInputNameCount(SInt16 in_deviceNameIndex, SInt16& outCount) const {
  outCount = 0;
  if (!IsValidDevice(in_deviceNameIndex)) return false;
  SGDeviceInputList inputs = (**mDeviceList).entry[in_deviceNameIndex].inputs;
  outCount = inputs && *inputs ? std::max<SInt16>((**inputs).count, 0) : 0;
  return true;
}

bool QSGDeviceList::GetDeviceInputName(SInt16 in_deviceNameIndex, SGDeviceInputName& outInputName,
                                       SInt16 inputIndex) const {
  if (!IsValidDevice(in_deviceNameIndex)) return false;
  SGDeviceInputList deviceInputList = (**mDeviceList).entry[in_deviceNameIndex].inputs;
  if (!VERIFY(deviceInputList && *deviceInputList)) return false;
  const SInt16 deviceInputNameCount = std::max<SInt16>((**deviceInputList).count, 0);
  if (!VERIFY(inputIndex >= 0 && inputIndex < deviceInputNameCount)) return false;
  outInputName = (**deviceInputList).entry[inputIndex];
  CopyName((**deviceInputList).entry[inputIndex].name, outInputName.name);
  return true;
}

bool QSGDeviceList::GetDeviceInputName(SInt16 in_deviceNameIndex, Str63 outName, SInt16 inputIndex) const {
  // Emptied first, so a failed lookup leaves an empty name.
  outName[0] = 0;
  SGDeviceInputName entry;
  if (!GetDeviceInputName(in_deviceNameIndex, entry, inputIndex)) return false;
  CopyName(entry.name, outName);
  return true;
}

// Tells whether the iterator's device has at least one input; iterator.input is not looked at.
bool QSGDeviceList::IsValidDeviceInput(const InputIterator& iterator) const {
  SInt16 inputCount = 0;
  return DeviceCount() > 0 && GetDeviceInputNameCount(iterator.device, inputCount) && inputCount > 0;
}

// Rebuilds both names from the indices. When only the input index is bad, the device name is still
// filled and the input name stays empty.
bool QSGDeviceList::GetDeviceInputNames(InputIterator& iterator) const {
  iterator.deviceName[0] = 0;
  iterator.inputName[0] = 0;
  const SInt16 deviceCount = DeviceCount();
  if (!VERIFY(iterator.device >= 0 && iterator.device < deviceCount)) return false;
  if (!GetDeviceName(iterator.device, iterator.deviceName)) return false;
  SInt16 deviceInputCount = 0;
  // The result can be ignored: on failure the count stays 0 and the next check refuses every
  // input.
  GetDeviceInputNameCount(iterator.device, deviceInputCount);
  if (!VERIFY(iterator.input >= 0 && iterator.input < deviceInputCount)) return false;
  return GetDeviceInputName(iterator.device, iterator.inputName, iterator.input);
}

// ---- the walk

bool QSGDeviceList::NextOnDevice(InputIterator& iterator) const {
  SInt16 count = 0;
  if (!GetDeviceInputNameCount(iterator.device, count)) return false;
  ++iterator.input;  // stays incremented when it runs off the device
  return iterator.input < count;
}

bool QSGDeviceList::PrevOnDevice(InputIterator& iterator) const {
  if (!IsValidDevice(iterator.device) || iterator.input <= 0) return false;
  --iterator.input;
  return true;
}

bool QSGDeviceList::FirstOfDevice(InputIterator& iterator) const {
  SInt16 count = 0;
  if (!GetDeviceInputNameCount(iterator.device, count) || count <= 0) return false;
  // Also drops the input name, which belonged to the input just left.
  iterator.ClearInput();
  return true;
}

bool QSGDeviceList::LastOfDevice(InputIterator& iterator) const {
  SInt16 count = 0;
  if (!GetDeviceInputNameCount(iterator.device, count) || count <= 0) return false;
  iterator.input = SInt16(count - 1);
  iterator.inputName[0] = 0;
  return true;
}

bool QSGDeviceList::NextDeviceWithInputs(InputIterator& iterator) const {
  const SInt16 count = DeviceCount();
  // With input counts 2, 0, 1 the walk goes (0,0), (0,1), (2,0) and then fails with device at 3,
  // the device count.
  while (iterator.device < count) {
    ++iterator.device;
    if (FirstOfDevice(iterator)) return true;
  }
  return false;
}

bool QSGDeviceList::PrevDeviceWithInputs(InputIterator& iterator) const {
  // A walk that ran off the end cannot be stepped back; GetLastInput starts again from there.
  if (iterator.device >= DeviceCount()) return false;
  while (iterator.device > 0) {
    --iterator.device;
    if (LastOfDevice(iterator)) return true;
  }
  return false;
}

bool QSGDeviceList::GetNextInput(InputIterator& iterator) const {
  // The order matters: the next device is tried only once the current one has no further input.
  // The input index left too high by NextOnDevice is reset when FirstOfDevice finds a device.
  if (!NextOnDevice(iterator) && !NextDeviceWithInputs(iterator)) return false;
  bool fOk;
  VERIFY(fOk=GetDeviceInputNames(iterator));
  return fOk;
}

bool QSGDeviceList::GetPrevInput(InputIterator& iterator) const {
  if (!PrevOnDevice(iterator) && !PrevDeviceWithInputs(iterator)) return false;
  bool fOk;
  VERIFY(fOk=GetDeviceInputNames(iterator));
  return fOk;
}

bool QSGDeviceList::GetFirstInput(InputIterator& iterator) const {
  iterator.Clear();
  // Input (0,0) is tested before any step, since GetNextInput would move past it.
  if (FirstOfDevice(iterator)) return GetDeviceInputNames(iterator);
  return GetNextInput(iterator);
}

bool QSGDeviceList::GetLastInput(InputIterator& iterator) const {
  iterator.Clear();
  const SInt16 deviceCount = DeviceCount();
  if (!VERIFY(deviceCount > 0)) return false;
  iterator.device = SInt16(deviceCount - 1);
  // The last input of the last device that has inputs.
  if (LastOfDevice(iterator)) return GetDeviceInputNames(iterator);
  // Clear left input at 0, so this goes straight to an earlier device.
  return GetPrevInput(iterator);
}

bool QSGDeviceList::FindInputNamed(ConstStr255Param name, InputIterator& iterator) const {
  if (!name) return false;
  // The first match wins and the iterator stays on it. A step that cannot read its names ends the
  // search too.
  for (bool more = GetFirstInput(iterator); more; more = GetNextInput(iterator))
    if (SameName(iterator.inputName, name)) return true;
  return false;
}
