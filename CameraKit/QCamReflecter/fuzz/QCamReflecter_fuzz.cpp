// What a camera hands the source: frames of any size under any description, and IIDC feature records.
// The first byte picks which; a frame input then gives width, height, row bytes (16 bits each, big-endian)
// and the codec, and the rest is the frame's data.
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <QCamReflecter/QCamReflecter.h>
#include <QuickTime/VideoDigitizer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Camera {
  QCamOutputBuffer output;
  QCamReflecter reflecter;
  Camera() {
    setenv("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent", 1);
    reflecter.SetCamOutput(&output);
    reflecter.SetCameraOutput(true);
    reflecter.OpenCameraOrShowImage(QRect(0, 0, 480, 640), k32ARGBPixelFormat, nullptr);
    reflecter.SetSource(kReflecterSourceCamera, true);
    reflecter.SetPlayState(1);
    reflecter.SetAdjustmentEnabled(true);
  }
};

UInt16 Read16(const uint8_t* p) { return UInt16(p[0] << 8 | p[1]); }

void Frame(const uint8_t* data, size_t size) {
  static Camera* camera = new Camera;  // one source for the whole run, as in the application
  if (size < 7) return;
  constexpr OSType kCodecs[] = {'2vuy', 'yuvs', 'dmb1', 'jpeg', 24, 'raw '};
  const SInt16 width = SInt16(Read16(data) % 1025), height = SInt16(Read16(data + 2) % 769);
  const SInt32 rowBytes = Read16(data + 4);
  const OSType codec = kCodecs[data[6] % (sizeof kCodecs / sizeof kCodecs[0])];
  QCamReflecter& r = camera->reflecter;
  r.SetLowLight(data[6] & 0x80);
  ImageDescriptionHandle handle =
      reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**handle).idSize = sizeof(ImageDescription);
  (**handle).cType = codec;
  (**handle).width = width;
  (**handle).height = height;
  (**handle).depth = 24;
  (**handle).dataSize = 0;
  r.mCameraImageDesc.Construct(handle, true);
  if (rowBytes) r.mCameraImageDesc.AddExtension_rowb(rowBytes);
  // The decompressions begin for the description, as when the camera starts recording.
  if (width > 0 && height > 0)
    r.DecompressSequenceBegin(r.mCameraImageDesc.GetHandle(), QRect(0, 0, height, width), QRect(0, 0, 480, 640));
  // The frame lies at the end of its own memory, so a read past it is caught.
  std::vector<uint8_t> frame(data + 7, data + size);
  r.CameraFrameArrived(reinterpret_cast<Ptr>(frame.empty() ? nullptr : frame.data()), long(frame.size()));
}

void FeatureRecord(const uint8_t* data, size_t size) {
  QTAtomContainer container = nullptr;
  if (QTNewAtomContainer(&container) != noErr) return;
  QTAtom feature = 0;
  QTInsertChild(container, kParentAtomIsContainer, vdIIDCAtomTypeFeature, 1, 0, 0, nullptr, &feature);
  QTInsertChild(container, feature, vdIIDCAtomTypeFeatureSettings, 1, 0, long(size), size ? data : nullptr, nullptr);
  float n;
  std::memcpy(&n, data + (size >= 4 ? size - 4 : 0), size >= 4 ? 4 : 0);
  QCamSetIIDCFeatureSettings(container, size >= 4 ? n : 0.5f);
  QTDisposeAtomContainer(container);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    Frame(data + 1, size - 1);
  else
    FeatureRecord(data + 1, size - 1);
  return 0;
}
