// One device list of a sequence-grabber channel, asked for with its inputs, and a walk over the
// camera inputs of all its devices in one flat order: device by device, input by input; devices
// without inputs are skipped.
#pragma once

#include <QuickTime/SequenceGrabber.h>

class QSGDeviceList {
public:
  // A plain value that holds copies of the names, so it stays meaningful after the list is gone.
  struct InputIterator {
    SInt16 device = 0;
    Str63 deviceName = {0};
    SInt16 input = 0;
    Str63 inputName = {0};

    InputIterator() = default;
    bool operator==(const InputIterator& other) const;
    void Clear();
    bool IsDeviceEmpty() const { return device == 0 && deviceName[0] == 0; }
    bool IsInputEmpty() const { return input == 0 && inputName[0] == 0; }
    void ClearInput();
    // "Camera Device[%d]:'%s' Input[%d]:'%s' \n" in a buffer of the calling thread that the
    // next description overwrites.
    const char* Description() const;
    void Log(const char* label) const;
  };

  QSGDeviceList() = default;
  // The list is disposed once, by the object that holds it last: moves hand it on, copies do not exist.
  QSGDeviceList(const QSGDeviceList&) = delete;
  QSGDeviceList& operator=(const QSGDeviceList&) = delete;
  QSGDeviceList(QSGDeviceList&& other) noexcept;
  QSGDeviceList& operator=(QSGDeviceList&& other) noexcept;
  ~QSGDeviceList();

  // Takes a list made by the component, which will dispose it; a list held before is disposed.
  void Adopt(SeqGrabComponent component, SGDeviceList list);
  void Dispose();
  bool IsValid() const { return mDeviceList && *mDeviceList && mComponent; }

  bool GetDeviceNameCount(SInt16& outCount) const;
  bool IsValidDevice(SInt16 index) const;
  bool GetDeviceName(SInt16 index, SGDeviceName& outDeviceName) const;
  bool GetDeviceName(SInt16 index, Str63 outName) const;
  bool GetDeviceInputNameCount(SInt16 in_deviceNameIndex, SInt16& outCount) const;
  bool GetDeviceInputName(SInt16 in_deviceNameIndex, SGDeviceInputName& outInputName, SInt16 inputIndex) const;
  bool GetDeviceInputName(SInt16 in_deviceNameIndex, Str63 outName, SInt16 inputIndex) const;

  // The list has devices, the iterator's device is one of them and has inputs; the input index
  // itself is not looked at.
  bool IsValidDeviceInput(const InputIterator& iterator) const;
  bool GetDeviceInputNames(InputIterator& iterator) const;

  bool GetFirstInput(InputIterator& iterator) const;
  bool GetLastInput(InputIterator& iterator) const;
  bool GetNextInput(InputIterator& iterator) const;
  bool GetPrevInput(InputIterator& iterator) const;
  // The first input, in walking order, named exactly so (length and bytes).
  bool FindInputNamed(ConstStr255Param name, InputIterator& iterator) const;

  SGDeviceList GetList() const { return mDeviceList; }

private:
  SInt16 DeviceCount() const;
  // The steps of the walk; each fails for a device that is not in the list.
  bool NextOnDevice(InputIterator& iterator) const;
  bool PrevOnDevice(InputIterator& iterator) const;
  bool FirstOfDevice(InputIterator& iterator) const;
  bool LastOfDevice(InputIterator& iterator) const;
  bool NextDeviceWithInputs(InputIterator& iterator) const;
  bool PrevDeviceWithInputs(InputIterator& iterator) const;

  SGDeviceList mDeviceList = nullptr;
  SeqGrabComponent mComponent = nullptr;  // made the list and disposes it
};
