/*
 * Publishes camera devices as PipeWire video nodes and moves their frames between two threads. The
 * plug-in's run loop makes the device calls and drains the buffer queue, while PipeWire's thread
 * loop handles the core and the streams. A buffer goes from the queue into a node's single pending
 * slot, an event wakes PipeWire's thread, and the process callback converts the pixels into a
 * PipeWire buffer. Control runs the other way: a stream state change posts a block that starts or
 * stops the device. A failed or lost connection arms a timer that tears down and connects again.
 */
#include "CMIOPipeWirePublisher.h"

#include "CMIOPlugInProperties.h"
#include "CMIOSampleBuffer.h"

#include <Accelerate/vImage_Conversion.h>
#include <CoreMedia/CoreMedia.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace CMIO {

namespace {

constexpr FourCharCode kARGB = 32;  // 'ARGB' as a pixel format: bytes A, R, G, B
constexpr uint64_t kRetryNanoseconds = 1000000000;

// Rates as the fractions consumers expect: the NTSC family is n x 1000/1001.
spa_fraction FractionOfRate(double rate) {
  const double ntsc = rate * 1001.0 / 1000.0;
  // 29.97 gives 29.99997 here, close enough to 30, and is itself 0.03 away from a whole number, so
  // it becomes 30000/1001. Plain 30 gives 30.03, fails the first test and becomes 30/1.
  if (std::fabs(ntsc - std::round(ntsc)) < 0.005 && std::fabs(rate - std::round(rate)) > 0.005)
    return {uint32_t(std::lround(ntsc)) * 1000, 1001};
  return {uint32_t(std::lround(rate)), 1};
}

// A zero denominator, as in a format not negotiated yet, gives 0, which SetDeviceRunning takes to
// mean that the device keeps its present rate.
double RateOfFraction(spa_fraction f) { return f.denom ? double(f.num) / f.denom : 0.0; }

std::string NodeName(const std::string& name) {
  std::string nodeName;
  // "HD Cam 2" becomes "hd-cam-2". The casts to uint8_t matter because the cctype functions are
  // undefined for negative char values, which bytes outside ASCII can be.
  for (char c : name) nodeName += std::isalnum(uint8_t(c)) ? char(std::tolower(uint8_t(c))) : '-';
  return nodeName;
}

}  // namespace

// Connection state shared by the nodes. They keep a plain reference to it, so a block that
// outlives Stop must not reach it through its node.
struct PipeWirePublisher::Impl {
  Impl(CFRunLoopRef loop, Report r) : pluginRunLoop(loop), report(std::move(r)) {}

  void Connect();      // PipeWire's thread
  void Disconnect();   // PipeWire's thread
  void Say(Event event, const std::string& line) {
    if (report) report(event, line);
  }
  // Hands work to the plug-in's thread without waiting for it. Blocks run in the order they were
  // posted, so a start followed by a stop arrives that way round.
  void OnPlugInThread(std::function<void()> block) {
    CFRunLoopPerformBlock(pluginRunLoop, kCFRunLoopCommonModes, std::move(block));
    // Adding a block does not wake a sleeping run loop; without this call the block would wait for
    // some other source to fire.
    CFRunLoopWakeUp(pluginRunLoop);
  }

  // Stored without a retain, so the run loop has to outlive the publisher.
  CFRunLoopRef pluginRunLoop;
  Report report;
  // Changed while PipeWire's thread is not running: Start filters it before creating the loop, and
  // Stop clears it after the thread has ended. That lets the loop's handlers walk it without a
  // lock of their own.
  std::vector<std::shared_ptr<Node>> nodes;

  pw_thread_loop* threadLoop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  spa_hook coreListener{};
  spa_source* retryTimer = nullptr;
  spa_source* framesReady = nullptr;  // signalled from the plug-in's thread when a node holds a new frame
  bool connectedOnce = false;
  // Set with the first failure message and cleared when a node is published, so a long run of
  // failed retries yields one line.
  bool toldNotPublished = false;
};

// One device as one node. Its plug-in side (queue, start, stop, format) lives on the plug-in run loop; its
// PipeWire side on the thread loop; a frame crosses between them under `frameMutex`.
class PipeWirePublisher::Node : public std::enable_shared_from_this<Node> {
public:
  struct Size {
    int32_t width, height;
    // Holds a retain taken in Open and given back in the destructor.
    CMFormatDescriptionRef format;
  };

  Node(Impl& impl, Device device) : mImpl(impl), mDevice(std::move(device)) {}
  // May run late, when a posted block drops the last reference, so it releases memory and makes no
  // plug-in or PipeWire calls. Close and DestroyStream have to come first.
  ~Node() {
    for (auto& size : mSizes) CFRelease(size.format);
    if (mPending) CFRelease(mPending);
  }

  // Plug-in thread: what the stream offers and its queue.
  bool Open();
  void Close();
  // PipeWire's thread.
  void CreateStream(pw_core* core);
  void DestroyStream();
  // One event serves the whole node list and does not say which node has a frame, so each is
  // asked. A node without a consumer keeps its frame pending until a newer one replaces it.
  void PushPendingFrame() {
    if (mStream && mStreaming && HasPending()) pw_stream_trigger_process(mStream);
  }
  const Device& GetDevice() const { return mDevice; }

private:
  static void QueueAltered(CMIOStreamID, void*, void* refCon) { static_cast<Node*>(refCon)->TakeFrames(); }
  void TakeFrames();
  bool HasPending() {
    std::lock_guard<std::mutex> lock(mFrameMutex);
    return mPending != nullptr;
  }
  // Plug-in thread: run the device's stream while a consumer is linked, in the negotiated size and rate.
  void SetDeviceRunning(bool running, int32_t width, int32_t height, double rate);

  static void OnStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param);
  static void OnProcess(void* data);
  void Process();

  Impl& mImpl;
  const Device mDevice;
  std::vector<Size> mSizes;
  std::vector<Float64> mRates;
  // Stays at 30 when the stream's current rate cannot be read.
  Float64 mRate = 30;
  CMSimpleQueueRef mQueue = nullptr;
  // Follows the device itself, whereas mStreaming follows the consumer link on PipeWire's thread.
  // The two differ while a posted start or stop is still waiting, or when the device failed to
  // start.
  bool mDeviceRunning = false;  // plug-in thread
  // Set once by Close. Start and stop blocks still waiting in the run loop see it and return
  // before they touch the plug-in.
  bool mClosed = false;         // plug-in thread

  pw_stream* mStream = nullptr;
  spa_hook mStreamListener{};
  bool mStreaming = false;
  bool mPublished = false;
  // The format last agreed with a consumer. It belongs to PipeWire's thread, so the plug-in side
  // receives copies of its values.
  spa_video_info_raw mFormat{};
  uint32_t mStride = 0;

  std::mutex mFrameMutex;
  CMSampleBufferRef mPending = nullptr;  // the newest frame not yet handed to PipeWire
};

// Collects the sizes and rates that CreateStream will offer, then registers for queue changes.
// False means no usable size, no rate or no queue; the caller then calls Close, which copes with a
// partly opened node.
bool PipeWirePublisher::Node::Open() {
  CMIOHardwarePlugInRef p = mDevice.plugIn;
  CFArrayRef formats = nullptr;
  if (GetPlugInProperty(p, mDevice.stream, kCMIOStreamPropertyFormatDescriptions, formats) && formats) {
    for (CFIndex i = 0; i < CFArrayGetCount(formats); ++i) {
      auto format = static_cast<CMFormatDescriptionRef>(CFArrayGetValueAtIndex(formats, i));
      if (CMFormatDescriptionGetMediaSubType(format) != kARGB) continue;  // consumers get 32-bit RGB only
      const CMVideoDimensions size = CMVideoFormatDescriptionGetDimensions(format);
      // The array is released below, so each format kept needs its own reference.
      CFRetain(format);
      mSizes.push_back({size.width, size.height, format});
    }
    CFRelease(formats);
  }
  mRates = GetPlugInPropertyList<Float64>(p, mDevice.stream, kCMIOStreamPropertyFrameRates);
  GetPlugInProperty(p, mDevice.stream, kCMIOStreamPropertyFrameRate, mRate);
  if (mSizes.empty() || mRates.empty()) return false;
  // The plug-in gets a raw pointer to this node as callback context, so Close must unregister it
  // before the node can go away.
  return (*p)->StreamCopyBufferQueue(p, mDevice.stream, &QueueAltered, this, &mQueue) == noErr && mQueue;
}

// Undoes Open and stops a running device. A second call finds no running device and no queue, so
// it does nothing more.
void PipeWirePublisher::Node::Close() {
  mClosed = true;
  CMIOHardwarePlugInRef p = mDevice.plugIn;
  if (mDeviceRunning) (*p)->DeviceStopStream(p, mDevice.device, mDevice.stream);
  mDeviceRunning = false;
  if (mQueue) {
    // Asking for the queue again with a null callback replaces the registered one. The call can
    // hand back another queue reference, which is released apart from mQueue.
    CMSimpleQueueRef none = nullptr;
    (*p)->StreamCopyBufferQueue(p, mDevice.stream, nullptr, nullptr, &none);
    if (none) CFRelease(none);
    while (const void* buffer = CMSimpleQueueDequeue(mQueue)) CFRelease(buffer);
    CFRelease(mQueue);
    mQueue = nullptr;
  }
}

// Empties the queue, keeping the last buffer: with three waiting, the first two are released and
// the third becomes pending. Dequeued buffers carry a reference, which passes to mPending.
void PipeWirePublisher::Node::TakeFrames() {
  if (!mQueue) return;
  CMSampleBufferRef newest = nullptr;
  while (auto buffer = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(mQueue)))) {
    if (newest) CFRelease(newest);
    newest = buffer;
  }
  if (!newest) return;
  {
    std::lock_guard<std::mutex> lock(mFrameMutex);
    if (mPending) CFRelease(mPending);  // a consumer slower than the device sees the newest frame
    mPending = newest;
  }
  // Signalling the event is how the plug-in's thread gets PipeWire's thread to act; stream calls
  // stay on that side.
  pw_loop_signal_event(pw_thread_loop_get_loop(mImpl.threadLoop), mImpl.framesReady);
}

void PipeWirePublisher::Node::SetDeviceRunning(bool running, int32_t width, int32_t height, double rate) {
  if (mClosed) return;
  CMIOHardwarePlugInRef p = mDevice.plugIn;
  // Comparing with the device's real state makes a repeated start or stop harmless. A failed start
  // leaves the flag false, so a later request tries again.
  if (running && !mDeviceRunning) {
    // Size and rate are set before the start, so the first frames already have the negotiated
    // shape. With a single size there is nothing to choose and the property is left alone.
    for (const auto& size : mSizes)
      if (size.width == width && size.height == height && mSizes.size() > 1)
        SetPlugInProperty(p, mDevice.stream, kCMIOStreamPropertyFormatDescription, size.format);
    if (rate > 0) SetPlugInProperty(p, mDevice.stream, kCMIOStreamPropertyFrameRate, Float64(rate));
    mDeviceRunning = (*p)->DeviceStartStream(p, mDevice.device, mDevice.stream) == noErr;
  } else if (!running && mDeviceRunning) {
    (*p)->DeviceStopStream(p, mDevice.device, mDevice.stream);
    mDeviceRunning = false;
  }
}

// Offers the device's formats on a fresh stream. It runs again after each reconnection, using the
// sizes and rates that Open stored.
void PipeWirePublisher::Node::CreateStream(pw_core* core) {
  static const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &Node::OnStateChanged;
    events.param_changed = &Node::OnParamChanged;
    events.process = &Node::OnProcess;
    return events;
  }();
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                           PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
                                           PW_KEY_NODE_DESCRIPTION, mDevice.name.c_str(), PW_KEY_NODE_NAME,
                                           NodeName(mDevice.name).c_str(), nullptr);
  // The stream takes ownership of props, even on failure, so they are not freed here.
  mStream = pw_stream_new(core, mDevice.name.c_str(), props);
  if (!mStream) return;
  pw_stream_add_listener(mStream, &mStreamListener, &kEvents, this);

  // One format per size the device offers: BGRx or RGBx (what browsers and V4L2 readers take) at its rates.
  std::vector<uint8_t> memory(1024 * (mSizes.size() + 1));
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory.data(), uint32_t(memory.size()));
  std::vector<const spa_pod*> params;
  const spa_fraction current = FractionOfRate(mRate);
  for (const auto& size : mSizes) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    const spa_rectangle rectangle{uint32_t(size.width), uint32_t(size.height)};
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx),
                        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&rectangle), 0);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_framerate, 0);
    // The first value of an enum choice is its default and the alternatives follow. The current
    // rate is therefore written ahead of the full list, and BGRx appears twice in the format
    // choice above.
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_fraction(&builder, current.num, current.denom);
    for (Float64 rate : mRates) {
      const spa_fraction f = FractionOfRate(rate);
      spa_pod_builder_fraction(&builder, f.num, f.denom);
    }
    spa_pod_builder_pop(&builder, &choice);
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object)));
  }
  // As a driver, the stream runs its process callback when PushPendingFrame triggers it, so the
  // camera sets the pace. Mapped buffers give Process a plain pointer to write through.
  pw_stream_connect(mStream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                    pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params.data(),
                    uint32_t(params.size()));
}

void PipeWirePublisher::Node::DestroyStream() {
  if (!mStream) return;
  // Removed before the destroy, so no state callback arrives during teardown. That is why the
  // device stop has to be posted by hand below.
  spa_hook_remove(&mStreamListener);
  pw_stream_destroy(mStream);
  mStream = nullptr;
  mPublished = false;
  if (mStreaming) {
    mStreaming = false;
    // The shared pointer keeps the node alive until the block runs, even if Stop has cleared the
    // node list by then.
    auto self = shared_from_this();
    mImpl.OnPlugInThread([self] { self->SetDeviceRunning(false, 0, 0, 0); });
  }
}

void PipeWirePublisher::Node::OnStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                                             const char* error) {
  auto* node = static_cast<Node*>(data);
  Impl& impl = node->mImpl;
  // Paused is reached once the node exists on the daemon, and again whenever a consumer leaves.
  // The flag limits the message to the first time for each stream.
  if (state == PW_STREAM_STATE_PAUSED && !node->mPublished) {
    node->mPublished = true;
    impl.toldNotPublished = false;
    impl.Say(Event::kPublished, "published \"" + node->mDevice.name + "\" as PipeWire node " +
                                    std::to_string(pw_stream_get_node_id(node->mStream)));
  }
  // Any state other than streaming counts as stopped, errors included. Moves between two such
  // states end at the next line.
  const bool streaming = state == PW_STREAM_STATE_STREAMING;
  if (streaming == node->mStreaming) return;
  node->mStreaming = streaming;
  // Copied now because the block runs on the other thread, where mFormat must not be read.
  const int32_t width = int32_t(node->mFormat.size.width), height = int32_t(node->mFormat.size.height);
  const double rate = RateOfFraction(node->mFormat.framerate);
  auto self = node->shared_from_this();
  impl.OnPlugInThread([self, streaming, width, height, rate] {
    self->SetDeviceRunning(streaming, width, height, rate);
  });
  impl.Say(streaming ? Event::kStreamStarted : Event::kStreamStopped,
           std::string(streaming ? "consumer linked to \"" : "no consumer left on \"") + node->mDevice.name + "\"");
}

void PipeWirePublisher::Node::OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* node = static_cast<Node*>(data);
  // A null param means the format was cleared; the previous one then stays in place.
  if (id != SPA_PARAM_Format || !param) return;
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(param, &info) < 0) return;
  node->mFormat = info;
  // Both offered formats use 4 bytes a pixel: 1280 x 720 gives a stride of 5120 and a buffer of
  // 3686400 bytes.
  node->mStride = info.size.width * 4;

  uint8_t memory[512];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
  const spa_pod* params[2];
  // Asks for 4 buffers, accepting 2 to 8, each one block of shared or plain memory. The second
  // param requests the header in which Process writes time and sequence number.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
      SPA_POD_Int(int32_t(node->mStride * info.size.height)), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(int32_t(node->mStride)),
      SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(int32_t(sizeof(spa_meta_header)))));
  pw_stream_update_params(node->mStream, params, 2);
}

void PipeWirePublisher::Node::OnProcess(void* data) { static_cast<Node*>(data)->Process(); }

void PipeWirePublisher::Node::Process() {
  CMSampleBufferRef frame = nullptr;
  {
    std::lock_guard<std::mutex> lock(mFrameMutex);
    // Taking the frame by swap keeps the lock short, so TakeFrames does not wait for the pixel
    // conversion.
    std::swap(frame, mPending);
  }
  if (!frame) return;
  pw_buffer* b = pw_stream_dequeue_buffer(mStream);
  if (!b) {  // every buffer is with a consumer: this frame is dropped, the next one goes
    CFRelease(frame);
    return;
  }
  spa_buffer* buffer = b->buffer;
  spa_data& out = buffer->datas[0];
  const CMVideoDimensions size = CMVideoFormatDescriptionGetDimensions(CMSampleBufferGetFormatDescription(frame));
  char* pixels = nullptr;
  size_t length = 0;
  CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(frame), 0, nullptr, &length, &pixels);
  const uint32_t height = mFormat.size.height;
  // A frame can still have another size than the negotiated one. Such a frame is not converted,
  // but its buffer goes back empty and marked corrupted.
  const bool fits = pixels && out.data && uint32_t(size.width) == mFormat.size.width &&
                    uint32_t(size.height) == height && length >= size_t(size.width) * 4 * height &&
                    out.maxsize >= mStride * height;
  if (fits) {
    // Each entry names the source byte for that output position. A pixel A, R, G, B of 255, 10,
    // 20, 30 becomes 30, 20, 10, 255 as BGRx and 10, 20, 30, 255 as RGBx.
    static const uint8_t kToBGRx[4] = {3, 2, 1, 0}, kToRGBx[4] = {1, 2, 3, 0};
    const vImage_Buffer source{pixels, height, mFormat.size.width, size_t(size.width) * 4};
    const vImage_Buffer destination{out.data, height, mFormat.size.width, mStride};
    vImagePermuteChannels_ARGB8888(&source, &destination,
                                   mFormat.format == SPA_VIDEO_FORMAT_RGBx ? kToRGBx : kToBGRx, 0);
  }
  out.chunk->offset = 0;
  out.chunk->stride = int32_t(mStride);
  out.chunk->size = fits ? mStride * height : 0;
  if (auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header,
                                                                              sizeof(spa_meta_header)))) {
    // Stays 0 when the frame has no host time attached. The attachment is borrowed from the frame,
    // so it is not released.
    SInt64 hostTime = 0;  // the frame's time on the host clock, as the device stamped it
    if (auto number = static_cast<CFNumberRef>(CMGetAttachment(frame, kCMIOSampleBufferAttachmentKey_HostTime,
                                                               nullptr)))
      CFNumberGetValue(number, kCFNumberSInt64Type, &hostTime);
    header->flags = fits ? 0 : SPA_META_HEADER_FLAG_CORRUPTED;
    header->offset = 0;
    header->pts = hostTime;
    header->dts_offset = 0;
    header->seq = CMIOSampleBufferGetSequenceNumber(frame);
  }
  // Released last, since the pixel pointer and the attachments read above belong to the frame.
  CFRelease(frame);
  pw_stream_queue_buffer(mStream, b);
}

// Connection

void PipeWirePublisher::Impl::Connect() {
  core = pw_context_connect(context, nullptr, 0);
  if (!core) {
    if (!toldNotPublished) {
      toldNotPublished = true;
      if (connectedOnce)
        Say(Event::kDaemonLost, "camera not published: the PipeWire daemon is gone; retrying");
      else
        Say(Event::kNoDaemon, "camera not published: no PipeWire daemon at " + DaemonSocketPath());
    }
    // A zero interval makes the timer fire once, after one second. Each failed attempt arms it
    // again.
    timespec due{0, 0}, interval{0, 0};
    due.tv_sec = kRetryNanoseconds / 1000000000;
    pw_loop_update_timer(pw_thread_loop_get_loop(threadLoop), retryTimer, &due, &interval, false);
    return;
  }
  connectedOnce = true;
  static const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = [](void* data, uint32_t id, int seq, int res, const char* message) {
      auto* impl = static_cast<Impl*>(data);
      // Errors on other objects, or other errors on the core, do not mean that the connection is
      // gone.
      if (id != PW_ID_CORE || res != -EPIPE) return;
      // The daemon went away: drop everything that was on it and try again shortly.
      if (!impl->toldNotPublished) {
        impl->toldNotPublished = true;
        impl->Say(Event::kDaemonLost, "camera not published: lost the PipeWire daemon; retrying");
      }
      // Teardown is left to the timer because this callback runs inside the core that would be
      // destroyed. The delay is one nanosecond, as a due time of zero would disarm the timer.
      timespec due{0, 1}, interval{0, 0};
      pw_loop_update_timer(pw_thread_loop_get_loop(impl->threadLoop), impl->retryTimer, &due, &interval, false);
    };
    return events;
  }();
  pw_core_add_listener(core, &coreListener, &kCoreEvents, this);
  for (auto& node : nodes) node->CreateStream(core);
}

void PipeWirePublisher::Impl::Disconnect() {
  // Streams live on the core, so they go first. With nothing connected both steps do nothing,
  // which lets the timer call this before each attempt.
  for (auto& node : nodes) node->DestroyStream();
  if (core) {
    spa_hook_remove(&coreListener);
    pw_core_disconnect(core);
    core = nullptr;
  }
}

PipeWirePublisher::PipeWirePublisher(std::vector<Device> devices, CFRunLoopRef pluginRunLoop, Report report)
    : mImpl(std::make_unique<Impl>(pluginRunLoop, std::move(report))) {
  for (auto& device : devices) mImpl->nodes.push_back(std::make_shared<Node>(*mImpl, std::move(device)));
}

PipeWirePublisher::~PipeWirePublisher() { Stop(); }

bool PipeWirePublisher::Start() {
  if (mImpl->threadLoop) return true;
  pw_init(nullptr, nullptr);
  std::vector<std::shared_ptr<Node>> usable;
  for (auto& node : mImpl->nodes) {
    if (node->Open())
      usable.push_back(node);
    else {
      mImpl->Say(Event::kUnusable, "\"" + node->GetDevice().name + "\" offers no 'ARGB' format: not published");
      node->Close();
    }
  }
  mImpl->nodes = std::move(usable);
  mImpl->threadLoop = pw_thread_loop_new("cmio-pipewire", nullptr);
  if (!mImpl->threadLoop) return false;
  pw_loop* loop = pw_thread_loop_get_loop(mImpl->threadLoop);
  mImpl->context = pw_context_new(loop, nullptr, 0);
  if (!mImpl->context) return false;
  Impl* impl = mImpl.get();
  mImpl->retryTimer = pw_loop_add_timer(
      loop, [](void* data, uint64_t) {
        auto* impl = static_cast<Impl*>(data);
        impl->Disconnect();
        impl->Connect();
      },
      impl);
  mImpl->framesReady = pw_loop_add_event(
      loop, [](void* data, uint64_t) {
        for (auto& node : static_cast<Impl*>(data)->nodes) node->PushPendingFrame();
      },
      impl);
  // Locked before the thread starts, so no handler runs until the first connection attempt is
  // finished.
  pw_thread_loop_lock(mImpl->threadLoop);
  if (pw_thread_loop_start(mImpl->threadLoop) != 0) {
    pw_thread_loop_unlock(mImpl->threadLoop);
    return false;
  }
  mImpl->Connect();
  pw_thread_loop_unlock(mImpl->threadLoop);
  return true;
}

void PipeWirePublisher::Stop() {
  if (mImpl->threadLoop) {
    pw_thread_loop_lock(mImpl->threadLoop);
    mImpl->Disconnect();
    pw_thread_loop_unlock(mImpl->threadLoop);
    // Joins the thread, which needs the lock to exit, so the lock is given up first. The event
    // sources are destroyed once nothing can dispatch them.
    pw_thread_loop_stop(mImpl->threadLoop);
    pw_loop* loop = pw_thread_loop_get_loop(mImpl->threadLoop);
    if (mImpl->retryTimer) pw_loop_destroy_source(loop, mImpl->retryTimer);
    if (mImpl->framesReady) pw_loop_destroy_source(loop, mImpl->framesReady);
    mImpl->retryTimer = mImpl->framesReady = nullptr;
  }
  // On the plug-in's thread: the device streams stop here, whatever start or stop is still queued.
  for (auto& node : mImpl->nodes) node->Close();
  mImpl->nodes.clear();
  // The context was built on the loop, so it is destroyed before it. The pointers are cleared so
  // that the destructor can call Stop again.
  if (mImpl->context) pw_context_destroy(mImpl->context);
  mImpl->context = nullptr;
  if (mImpl->threadLoop) pw_thread_loop_destroy(mImpl->threadLoop);
  mImpl->threadLoop = nullptr;
}

// With XDG_RUNTIME_DIR set to /run/user/1000 and the other two variables unset, this gives
// /run/user/1000/pipewire-0. An empty variable counts as unset, and an absolute PIPEWIRE_REMOTE is
// returned as it is.
std::string PipeWirePublisher::DaemonSocketPath() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  std::string name = remote && *remote ? remote : "pipewire-0";
  if (!name.empty() && name[0] == '/') return name;
  const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
  if (!runtime || !*runtime) runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string(runtime && *runtime ? runtime : "(no XDG_RUNTIME_DIR)") + "/" + name;
}

}  // namespace CMIO
