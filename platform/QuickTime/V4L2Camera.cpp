// Cameras through V4L2, opened with libv4l2 (which also offers RGB for cameras whose own formats
// are exotic). Frames are captured into memory-mapped streaming buffers and taken without waiting.
#include "ImageCompression.h"
#include "VideoCaptureDevice.h"
#include "VideoDigitizer.h"

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace QuickTimeEngine {

namespace {

constexpr int kBufferCount = 4;

// Repeats a call that a signal cut short, so callers see only real results; after a failure errno
// is that of the last attempt, which ErrnoStatus can then translate.
int Ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = v4l2_ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

// The name fields of V4L2 have a fixed size, and strnlen stops at that size should no zero byte
// end the text.
std::string FixedText(const __u8* text, size_t size) {
  return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), size));
}

// The formats used, most wanted first, with the codec type each becomes.
struct FormatChoice {
  __u32 fourcc;
  OSType codecType;
};
// Order decides: a camera offering both MJPEG and YUYV is set to YUYV.
constexpr FormatChoice kFormats[] = {
    {V4L2_PIX_FMT_YUYV, kYUVSPixelFormat},
    {V4L2_PIX_FMT_UYVY, k2vuyPixelFormat},
    {V4L2_PIX_FMT_MJPEG, kMotionJPEGOpenDMLCodecType},
    {V4L2_PIX_FMT_JPEG, kMotionJPEGOpenDMLCodecType},
    {V4L2_PIX_FMT_RGB24, k24RGBPixelFormat},
    {V4L2_PIX_FMT_BGR24, k24BGRPixelFormat},
};

OSErr ErrnoStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return noDeviceForChannel;
    case EBUSY:
      return fBsyErr;
    case EACCES:
    case EPERM:
      return permErr;
    case ENOMEM:
      return notEnoughMemoryToGrab;
    default:
      return ioErr;
  }
}

// One capture node, taken from Prepare through Start and repeated ReadSample calls to Stop. An mFd
// of -1 means closed, and Stop is a no-op then, so Prepare and the destructor can call it in any
// state.
class V4L2Camera : public VideoCaptureDevice {
public:
  explicit V4L2Camera(std::string path) : mPath(std::move(path)) {}
  ~V4L2Camera() override { Stop(); }

  OSErr Prepare(int input, int width, int height, VideoFormat& outFormat) override {
    Stop();
    // O_NONBLOCK makes VIDIOC_DQBUF fail with EAGAIN when no frame is ready, which ends the loop
    // in ReadSample. Without it a read would wait for the camera.
    mFd = v4l2_open(mPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (mFd < 0) return ErrnoStatus(errno);
    // Configure goes first because it sets the format and mMinimumBytes, against which MapBuffers
    // checks the mappings. Stop then releases whatever either had set up before failing.
    OSErr err = Configure(input, width, height, outFormat);
    if (err == noErr) err = MapBuffers();
    if (err != noErr) Stop();
    return err;
  }

  OSErr Start() override {
    if (mFd < 0 || mBuffers.empty()) return paramErr;
    // The driver can fill only buffers it has been given, so all are queued before streaming
    // begins. mStreaming is set after both steps succeed, since ReadSample and Stop go by it.
    for (size_t i = 0; i < mBuffers.size(); ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = __u32(i);
      if (Ioctl(mFd, VIDIOC_QBUF, &buffer) < 0) return ErrnoStatus(errno);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(mFd, VIDIOC_STREAMON, &type) < 0) return ErrnoStatus(errno);
    mStreaming = true;
    return noErr;
  }

  OSErr ReadSample(VideoSample& outSample) override {
    outSample = VideoSample{};
    if (!mStreaming) return paramErr;
    // Only the newest frame is handed out; older ones go straight back to the driver.
    for (;;) {
      // With frames in buffers 0, 1 and 2 waiting, the loop holds 0, swaps it for 1, then for 2,
      // and stops at EAGAIN: 0 and 1 are queued again and 2 is handed out.
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (Ioctl(mFd, VIDIOC_DQBUF, &buffer) < 0) {
        if (errno == EAGAIN) break;
        return ErrnoStatus(errno);  // the camera was unplugged, or failed
      }
      if (buffer.index >= mBuffers.size()) return ioErr;
      // Damaged and short frames are dropped here rather than failing the grab.
      if (buffer.flags & V4L2_BUF_FLAG_ERROR || buffer.bytesused == 0 || buffer.bytesused < mMinimumBytes ||
          buffer.bytesused > mBuffers[buffer.index].length) {
        Requeue(int(buffer.index));
        continue;
      }
      // The earlier frame is given back only once a whole newer one is in hand, so a damaged frame
      // does not cost the held buffer.
      if (mHeld >= 0) Requeue(mHeld);
      mHeld = int(buffer.index);
      mHeldBytes = buffer.bytesused;
      mFresh = true;
    }
    // mFresh keeps one frame from being delivered twice: when nothing new came, the buffer stays
    // held, but outSample keeps its null data and the result is still noErr.
    if (mFresh && mHeld >= 0) {
      outSample.data = static_cast<const UInt8*>(mBuffers[size_t(mHeld)].start);
      outSample.size = mHeldBytes;
      mFresh = false;
    }
    return noErr;
  }

  void Stop() override {
    if (mFd < 0) return;
    if (mStreaming) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Ioctl(mFd, VIDIOC_STREAMOFF, &type);
    }
    // Mappings go before the request for zero buffers, since a driver may refuse to free buffers
    // that are still mapped; that request needs the open descriptor, so closing comes last.
    for (const Mapping& m : mBuffers) v4l2_munmap(m.start, m.length);
    mBuffers.clear();
    v4l2_requestbuffers request{};
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    Ioctl(mFd, VIDIOC_REQBUFS, &request);  // count 0 frees the driver's buffers
    v4l2_close(mFd);
    mFd = -1;
    mStreaming = mFresh = false;
    mHeld = -1;
  }

  OSErr GetControl(VideoControl control, UInt16& outValue) override {
    outValue = 0;
    v4l2_queryctrl query{};
    if (!QueryControl(control, query)) return digiUnimpErr;
    v4l2_control value{};
    value.id = query.id;
    if (Ioctl(mFd, VIDIOC_G_CTRL, &value) < 0) return ErrnoStatus(errno);
    outValue = VideoControlFromDeviceValue(value.value, query.minimum, query.maximum);
    return noErr;
  }

  OSErr SetControl(VideoControl control, UInt16 setting) override {
    v4l2_queryctrl query{};
    if (!QueryControl(control, query)) return digiUnimpErr;
    v4l2_control value{};
    value.id = query.id;
    // On a range of 0..255 with step 1, 32768 becomes 128, which GetControl reports as 32896: a
    // setting read back may differ from the one written.
    value.value = __s32(VideoControlToDeviceValue(setting, query.minimum, query.maximum, query.step));
    if (Ioctl(mFd, VIDIOC_S_CTRL, &value) < 0) return ErrnoStatus(errno);
    return noErr;
  }

private:
  struct Mapping {
    void* start;
    size_t length;
  };

  // The device's integer control for the setting, when it has one that can be set now.
  bool QueryControl(VideoControl control, v4l2_queryctrl& query) {
    if (mFd < 0) return false;
    switch (control) {
      case VideoControl::kBrightness: query.id = V4L2_CID_BRIGHTNESS; break;
      case VideoControl::kContrast: query.id = V4L2_CID_CONTRAST; break;
      case VideoControl::kSaturation: query.id = V4L2_CID_SATURATION; break;
    }
    if (Ioctl(mFd, VIDIOC_QUERYCTRL, &query) < 0) return false;
    // Menu, boolean and other types are turned away because the 16-bit scaling assumes a plain
    // numeric range.
    return query.type == V4L2_CTRL_TYPE_INTEGER &&
           !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE));
  }

  OSErr Configure(int input, int width, int height, VideoFormat& outFormat) {
    int index = input;
    // A refusal is ignored for input 0, so that a driver without input selection still works; for
    // another input it is an error.
    if (Ioctl(mFd, VIDIOC_S_INPUT, &index) < 0 && input != 0) return ErrnoStatus(errno);

    std::vector<__u32> offered;
    for (__u32 i = 0;; ++i) {
      v4l2_fmtdesc desc{};
      desc.index = i;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (Ioctl(mFd, VIDIOC_ENUM_FMT, &desc) < 0) break;
      offered.push_back(desc.pixelformat);
    }
    const FormatChoice* choice = nullptr;
    for (const FormatChoice& c : kFormats)
      if (std::find(offered.begin(), offered.end(), c.fourcc) != offered.end()) {
        choice = &c;
        break;
      }
    if (!choice) return deviceCantMeetRequest;

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Sizes of zero or less ask for 640 x 480. The driver may adjust the request, so the values it
    // writes back into format are the ones used afterwards.
    format.fmt.pix.width = __u32(width > 0 ? width : 640);
    format.fmt.pix.height = __u32(height > 0 ? height : 480);
    format.fmt.pix.pixelformat = choice->fourcc;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(mFd, VIDIOC_S_FMT, &format) < 0) return ErrnoStatus(errno);
    const v4l2_pix_format& pix = format.fmt.pix;
    // The driver may answer with another format; only the ones chosen from are understood.
    const FormatChoice* got = nullptr;
    for (const FormatChoice& c : kFormats)
      if (c.fourcc == pix.pixelformat) got = &c;
    if (!got || pix.width == 0 || pix.height == 0 || pix.width > 32767 || pix.height > 32767)
      return deviceCantMeetRequest;

    mFormat = VideoFormat{};
    mFormat.codecType = got->codecType;
    mFormat.width = int(pix.width);
    mFormat.height = int(pix.height);
    if (got->codecType != kMotionJPEGOpenDMLCodecType) {
      // packed is a row without padding: 3 bytes a pixel for RGB and BGR, 2 for the YUV formats.
      // For 640 x 480 YUYV with a bytesperline of 1344, packed is 1280, frameBytes 645120 and
      // mMinimumBytes 645056, because the last row may end without its 64 bytes of padding.
      const long packed = long(pix.width) * (got->codecType == k24RGBPixelFormat || got->codecType == k24BGRPixelFormat ? 3 : 2);
      mFormat.rowBytes = std::max(long(pix.bytesperline), packed);
      mFormat.frameBytes = mFormat.rowBytes * mFormat.height;
      mMinimumBytes = size_t(mFormat.rowBytes * (mFormat.height - 1) + packed);
    } else {
      // JPEG frames vary in size, so the test for empty frames in ReadSample is their only lower
      // limit.
      mMinimumBytes = 0;
    }
    outFormat = mFormat;
    return noErr;
  }

  OSErr MapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(mFd, VIDIOC_REQBUFS, &request) < 0) return ErrnoStatus(errno);
    // ReadSample keeps one buffer from the driver between reads; with a single buffer none would
    // be left to capture into.
    if (request.count < 2) return notEnoughMemoryToGrab;
    for (__u32 i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (Ioctl(mFd, VIDIOC_QUERYBUF, &buffer) < 0) return ErrnoStatus(errno);
      void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, buffer.m.offset);
      if (start == MAP_FAILED) return notEnoughMemoryToGrab;
      // Recorded at once, so that Stop can unmap the earlier ones if a later step fails. The
      // position in mBuffers equals the driver's index, which ReadSample relies on.
      mBuffers.push_back(Mapping{start, buffer.length});
    }
    // A frame shorter than the format says would be read past its end.
    for (const Mapping& m : mBuffers)
      if (m.length < mMinimumBytes) return deviceCantMeetRequest;
    return noErr;
  }

  void Requeue(int index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = __u32(index);
    Ioctl(mFd, VIDIOC_QBUF, &buffer);
  }

  const std::string mPath;
  int mFd = -1;
  VideoFormat mFormat;
  std::vector<Mapping> mBuffers;
  bool mStreaming = false;
  int mHeld = -1;  // the buffer handed out last, kept from the driver until the next read
  size_t mHeldBytes = 0;
  size_t mMinimumBytes = 0;  // of a whole uncompressed frame
  bool mFresh = false;
};

}  // namespace

std::unique_ptr<VideoCaptureDevice> NewV4L2Camera(const std::string& path) {
  return std::unique_ptr<VideoCaptureDevice>(new V4L2Camera(path));
}

bool ProbeV4L2Node(const std::string& path, std::string* outName, std::vector<std::string>* outInputs) {
  // Listing only asks; the plain open does not start the conversion layer.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability caps{};
  const bool queried = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
  // capabilities may describe the whole device, with device_caps narrowing it to this node, so a
  // camera's metadata node is not taken for a capture node.
  const __u32 offered = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if (!queried || !(offered & V4L2_CAP_VIDEO_CAPTURE) || !(offered & V4L2_CAP_STREAMING)) {
    ::close(fd);
    return false;
  }
  *outName = FixedText(caps.card, sizeof caps.card);
  outInputs->clear();
  // The cap of 64 ends the loop even if a driver never refuses an index. Positions in outInputs
  // match the driver's own input numbers.
  for (__u32 i = 0; i < 64; ++i) {
    v4l2_input input{};
    input.index = i;
    if (ioctl(fd, VIDIOC_ENUMINPUT, &input) < 0) break;
    outInputs->push_back(FixedText(input.name, sizeof input.name));
  }
  ::close(fd);
  return true;
}

}  // namespace QuickTimeEngine
