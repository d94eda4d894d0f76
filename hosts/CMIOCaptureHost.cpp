// The capture client: loads the device plug-ins of the user's and the local CoreMediaIO plug-in folders (or
// the bundles named with --plugin), lists their devices, streams, formats and rates, and captures frames from a
// device as PNG snapshots or as raw 'argb' video on standard output, or publishes every device as a PipeWire
// camera until SIGINT or SIGTERM (or --seconds).
//
//   CMIOCaptureHost list
//   CMIOCaptureHost capture [--device NAME] [--rate R] [--frames N] [--seconds S] [--png DIR] [--raw]
//                           [--restart-after N] [--hold N]
//   CMIOCaptureHost publish [--seconds S]
// Every line of report goes to standard error when --raw writes the video to standard output.
#include <CarbonCore/Files.h>
#include <CarbonCore/Folders.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreMediaIO/CMIOHardware.h>
#include <CoreMediaIO/CMIOPipeWirePublisher.h>
#include <CoreMediaIO/CMIOPlugInProperties.h>
#include <CoreMediaIO/CMIOSampleBuffer.h>

#include <HostTools/FrameOutput.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Drives CoreMediaIO plug-ins directly through their function tables. main parses the options,
// loads the bundles and flattens their objects into a list of devices, which one of the three
// commands then uses. Capture polls a stream's buffer queue between short turns of the run loop,
// while Publish hands the devices to a publisher and keeps the run loop turning. The devices only
// borrow their plug-in references, so main tears the plug-ins down after the command has returned.
// Report lines share one stream, which must be chosen before the first of them is written.
FILE* gReport = stdout;

// An object ID is used together with the plug-in that gave it, so the two travel together. The
// plug-in reference is borrowed: main releases it.
struct Device {
  CMIOHardwarePlugInRef plugIn;
  CMIOObjectID id;
  std::string name;
  std::vector<CMIOObjectID> streams;
};

std::string Text(CFStringRef string) {
  char buffer[512] = {};
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

std::vector<std::string> PlugInFolders() {
  std::vector<std::string> folders;
  for (FSVolumeRefNum domain : {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kLocalDomain)}) {
    FSRef ref;
    UInt8 path[1024];
    if (FSFindFolder(domain, kCoreMediaIOPlugInsFolderType, false, &ref) == noErr &&
        FSRefMakePath(&ref, path, sizeof path) == noErr)
      folders.push_back(reinterpret_cast<char*>(path));
  }
  return folders;
}

// The order decides which plug-in IDs Devices hands out, and readdir promises none, so the full
// paths are sorted at the end. A folder that cannot be opened adds nothing.
std::vector<std::string> PlugInBundles(const std::vector<std::string>& folders) {
  std::vector<std::string> bundles;
  for (const auto& folder : folders) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const auto endsWith = [&](const std::string& suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
      };
      if (endsWith(".plugin") || endsWith(".CMIO")) bundles.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(bundles.begin(), bundles.end());
  return bundles;
}

// Every plug-in instance the bundle's factories make for the CoreMediaIO type.
std::vector<CMIOHardwarePlugInRef> LoadPlugIns(const std::string& path) {
  // Stays empty when the path is not a bundle, so one bad bundle costs a message and the others
  // still load.
  std::vector<CMIOHardwarePlugInRef> plugIns;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                         CFIndex(path.size()), true);
  CFPlugInRef bundle = url ? CFPlugInCreate(nullptr, url) : nullptr;
  if (url) CFRelease(url);
  if (!bundle) {
    std::fprintf(stderr, "not a bundle: %s\n", path.c_str());
    return plugIns;
  }
  CFArrayRef factories = CFPlugInFindFactoriesForPlugInTypeInPlugIn(kCMIOHardwarePlugInTypeID, bundle);
  for (CFIndex i = 0; i < CFArrayGetCount(factories); ++i) {
    auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories, i));
    auto plugIn = static_cast<CMIOHardwarePlugInRef>(CFPlugInInstanceCreate(nullptr, factory, kCMIOHardwarePlugInTypeID));
    if (plugIn) plugIns.push_back(plugIn);
  }
  CFRelease(factories);
  return plugIns;
}

// Reads a string property whose reference passes to the caller, copies the text and releases it. A
// failed read and a null value both give an empty string, so callers cannot tell them apart.
std::string StringProperty(CMIOHardwarePlugInRef p, CMIOObjectID id, CMIOObjectPropertySelector selector) {
  CFStringRef value = nullptr;
  if (!CMIO::GetPlugInProperty(p, id, selector, value) || !value) return "";
  std::string text = Text(value);
  CFRelease(value);
  return text;
}

std::vector<Device> Devices(const std::vector<CMIOHardwarePlugInRef>& plugIns) {
  std::vector<Device> devices;
  CMIOObjectID nextPlugInID = 2;
  for (CMIOHardwarePlugInRef p : plugIns) {
    // IDs start at 2 because 1 is the CoreMediaIO system object. The number is used up even when
    // initialisation fails, so if the first of two plug-ins refuses, the second still gets 3.
    const CMIOObjectID plugInID = nextPlugInID++;
    if ((*p)->InitializeWithObjectID(p, plugInID) != noErr) continue;
    // Every object the plug-in owns is taken as a device. One without streams stays in the list,
    // and Capture and Publish pass over it.
    for (CMIOObjectID id : CMIO::GetPlugInPropertyList<CMIOObjectID>(p, plugInID, kCMIOObjectPropertyOwnedObjects))
      devices.push_back({p, id, StringProperty(p, id, kCMIOObjectPropertyName),
                         CMIO::GetPlugInPropertyList<CMIOObjectID>(p, id, kCMIODevicePropertyStreams)});
  }
  return devices;
}

void List(const std::vector<Device>& devices) {
  for (const auto& device : devices) {
    std::fprintf(gReport, "device %u \"%s\" uid \"%s\"\n", device.id, device.name.c_str(),
                 StringProperty(device.plugIn, device.id, kCMIODevicePropertyDeviceUID).c_str());
    for (CMIOObjectID stream : device.streams) {
      std::fprintf(gReport, "  stream %u \"%s\"\n", stream, StringProperty(device.plugIn, stream,
                                                                          kCMIOObjectPropertyName).c_str());
      // The array is ours to release, while the descriptions and the names inside them are only
      // borrowed from it, so their text is printed before the release.
      CFArrayRef formats = nullptr;
      if (CMIO::GetPlugInProperty(device.plugIn, stream, kCMIOStreamPropertyFormatDescriptions, formats) && formats) {
        for (CFIndex i = 0; i < CFArrayGetCount(formats); ++i) {
          auto format = static_cast<CMFormatDescriptionRef>(CFArrayGetValueAtIndex(formats, i));
          const CMVideoDimensions size = CMVideoFormatDescriptionGetDimensions(format);
          const FourCharCode codec = CMFormatDescriptionGetMediaSubType(format);
          auto name = static_cast<CFStringRef>(
              CMFormatDescriptionGetExtension(format, kCMFormatDescriptionExtension_FormatName));
          // The codec prints as a decimal number: 'BGRA' comes out as 1111970369.
          std::fprintf(gReport, "  format %u %dx%d \"%s\"\n", codec, size.width, size.height, Text(name).c_str());
        }
        CFRelease(formats);
      }
      std::fprintf(gReport, "  rates");
      for (Float64 rate : CMIO::GetPlugInPropertyList<Float64>(device.plugIn, stream, kCMIOStreamPropertyFrameRates))
        std::fprintf(gReport, " %.2f", rate);
      Float64 rate = 0;
      CMIO::GetPlugInProperty(device.plugIn, stream, kCMIOStreamPropertyFrameRate, rate);
      std::fprintf(gReport, "\n  rate %.2f\n", rate);
    }
  }
}

// A sample of the picture's bytes, enough to tell two pictures apart.
uint64_t Digest(const char* data, size_t length) {
  uint64_t sum = 1469598103934665603ULL;
  // 61 leaves a remainder of 1 when divided by 4, so successive samples fall on bytes 0, 1, 2 and
  // 3 of four-byte pixels and no channel is missed. A 640 x 480 frame of 1,228,800 bytes gives
  // 20,145 samples. A change between the sampled bytes goes unseen, and null data gives the
  // starting value.
  for (size_t b = 0; data && b < length; b += 61) sum = (sum ^ uint8_t(data[b])) * 1099511628211ULL;
  return sum;
}

// Whether a process holds the port the application's frame announcements are asked on (read from the kernel's
// table, so the check never takes the port from an application starting at that moment).
bool LumivexIsRunning() {
  constexpr unsigned kServerPort = 30200;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    // The first line holds the column titles. If the table cannot be opened, this read and the
    // loop's both fail and it counts as no match.
    std::getline(in, line);
    while (std::getline(in, line)) {
      unsigned slot = 0, port = 0;
      char address[64] = {};
      // The port follows the local address in hexadecimal, so 30200 appears as 75F8. The limit of
      // 63 digits leaves room for the 32 digits of an IPv6 address.
      if (std::sscanf(line.c_str(), " %u: %63[0-9A-Fa-f]:%x", &slot, address, &port) == 3 && port == kServerPort)
        return true;
    }
  }
  return false;
}

// Says once each time the application is found not running: the device then shows only its card.
class LumivexWatch {
public:
  // Called on every pass of a wait loop, but reads the tables at most about once a second. Only a
  // change from running to not running prints, on standard error so that it never mixes with raw
  // video on standard output.
  void Check() {
    const CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    if (now < mNextCheck) return;
    mNextCheck = now + 1;
    const bool running = LumivexIsRunning();
    if (!running && mRunning) std::fprintf(stderr, "no frames: Lumivex is not running\n");
    mRunning = running;
  }

private:
  CFAbsoluteTime mNextCheck = 0;
  // Starts as true so that an application missing from the outset is reported at the first check.
  bool mRunning = true;
};

// A rate of 0 leaves the device's own rate alone, and 0 for restartAfter or hold turns that
// feature off. secondsGiven exists because capture obeys the default of ten seconds, while publish
// runs until a signal unless --seconds was given.
struct Options {
  std::string device = "Lumivex Mix Output";
  double rate = 0;
  long frames = 10;
  double seconds = 10;
  bool secondsGiven = false;
  std::string pngFolder;
  bool raw = false;
  long restartAfter = 0;
  long hold = 0;
};

// Returns 0 when all the frames asked for arrived and 1 when the time ran out first. 2 to 5 tell
// which step of the set-up failed: finding the device, setting the rate, getting the queue or
// starting the stream.
int Capture(const std::vector<Device>& devices, const Options& options) {
  const Device* device = nullptr;
  for (const auto& d : devices)
    if (d.name == options.device && !d.streams.empty()) device = &d;
  if (!device) {
    std::fprintf(stderr, "no device \"%s\"\n", options.device.c_str());
    return 2;
  }
  CMIOHardwarePlugInRef p = device->plugIn;
  const CMIOObjectID stream = device->streams.front();
  if (options.rate > 0) {
    const CMIOObjectPropertyAddress address{kCMIOStreamPropertyFrameRate, kCMIOObjectPropertyScopeGlobal, 0};
    const OSStatus status = (*p)->ObjectSetPropertyData(p, stream, &address, 0, nullptr, sizeof(Float64),
                                                        &options.rate);
    if (status != noErr) {
      std::fprintf(stderr, "rate %.2f refused (%d)\n", options.rate, int(status));
      return 3;
    }
  }
  CMSimpleQueueRef queue = nullptr;
  if ((*p)->StreamCopyBufferQueue(p, stream, nullptr, nullptr, &queue) != noErr) return 4;
  if ((*p)->DeviceStartStream(p, device->id, stream) != noErr) return 5;
  Float64 rate = 0;
  CMIO::GetPlugInProperty(p, stream, kCMIOStreamPropertyFrameRate, rate);
  std::fprintf(gReport, "started \"%s\" at %.2f\n", device->name.c_str(), rate);
  std::fflush(gReport);

  std::vector<CMSampleBufferRef> held;
  long received = 0;
  const CFAbsoluteTime deadline = CFAbsoluteTimeGetCurrent() + options.seconds;
  LumivexWatch watch;
  while (received < options.frames && CFAbsoluteTimeGetCurrent() < deadline) {
    watch.Check();
    // Waiting in the run loop lets work scheduled on this thread go on, and the limit of 5 ms
    // bounds the wait before the queue is looked at again.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, false);
    // Drains what has queued up since the last pass. The count is tested here too, so a burst
    // cannot go past the frames asked for.
    while (received < options.frames) {
      // A CMSimpleQueue does not retain its elements, so the reference taken out is ours and must
      // be either held or released below.
      auto buffer = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
      if (!buffer) break;
      const CMTime pts = CMSampleBufferGetPresentationTimeStamp(buffer);
      const CMTime duration = CMSampleBufferGetDuration(buffer);
      CMBlockBufferRef block = CMSampleBufferGetDataBuffer(buffer);
      char* data = nullptr;
      size_t length = 0;
      CMBlockBufferGetDataPointer(block, 0, nullptr, &length, &data);
      const CMVideoDimensions size = CMVideoFormatDescriptionGetDimensions(CMSampleBufferGetFormatDescription(buffer));
      SInt64 hostTime = 0;
      if (auto number = static_cast<CFNumberRef>(CMGetAttachment(buffer, kCMIOSampleBufferAttachmentKey_HostTime,
                                                                 nullptr)))
        CFNumberGetValue(number, kCFNumberSInt64Type, &hostTime);
      const uint8_t* pixel = reinterpret_cast<const uint8_t*>(data);
      const uint64_t digest = Digest(data, length);
      std::fprintf(gReport,
                   "frame %ld seq %" PRIu64 " pts %" PRId64 "/%d duration %" PRId64 "/%d host %" PRId64
                   " flags %u size %dx%d bytes %zu first %02x%02x%02x%02x digest %016" PRIx64 "\n",
                   received, CMIOSampleBufferGetSequenceNumber(buffer), pts.value, pts.timescale, duration.value,
                   duration.timescale, hostTime, CMIOSampleBufferGetDiscontinuityFlags(buffer), size.width,
                   size.height, length, pixel ? pixel[0] : 0, pixel ? pixel[1] : 0, pixel ? pixel[2] : 0,
                   pixel ? pixel[3] : 0, digest);
      if (!options.pngFolder.empty() && data)
        HostTools::WritePNG(HostTools::FramePNGPath(options.pngFolder, received, 4), pixel, size.width, size.height,
                            size_t(size.width) * 4, HostTools::PixelLayout::kARGB);
      if (options.raw && data) std::fwrite(data, 1, length, stdout);
      std::fflush(stdout);
      std::fflush(gReport);
      ++received;
      // The first --hold buffers are kept: with 3, frames 0, 1 and 2 stay in held and frame 3 is
      // released at once.
      if (options.hold > long(held.size()))
        held.push_back(buffer);
      else
        CFRelease(buffer);
      // received has already been counted up, so --restart-after 5 restarts after frame 4, and
      // only once, as the count never returns to 5.
      if (options.restartAfter > 0 && received == options.restartAfter) {
        (*p)->DeviceStopStream(p, device->id, stream);
        (*p)->DeviceStartStream(p, device->id, stream);
        std::fprintf(gReport, "restarted\n");
      }
    }
  }
  (*p)->DeviceStopStream(p, device->id, stream);
  // Held buffers must still show what they showed when they arrived.
  for (size_t i = 0; i < held.size(); ++i) {
    char* data = nullptr;
    size_t length = 0;
    CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(held[i]), 0, nullptr, &length, &data);
    // Entry 0 is frame 0, so its digest can be matched with that frame's own line; a difference
    // means the pixels changed while the buffer was held.
    std::fprintf(gReport, "held %zu seq %" PRIu64 " digest %016" PRIx64 "\n", i,
                 CMIOSampleBufferGetSequenceNumber(held[i]), Digest(data, length));
    CFRelease(held[i]);
  }
  CFRelease(queue);
  std::fprintf(gReport, "received %ld\n", received);
  return received >= options.frames ? 0 : 1;
}

volatile sig_atomic_t gQuit = 0;

// Every device of the loaded plug-ins as a PipeWire camera, until SIGINT or SIGTERM. One report line per change.
int Publish(const std::vector<Device>& devices, const Options& options) {
  std::vector<CMIO::PipeWirePublisher::Device> published;
  for (const auto& device : devices)
    if (!device.streams.empty())
      published.push_back({device.plugIn, device.id, device.streams.front(), device.name});
  if (published.empty()) {
    std::fprintf(stderr, "no device to publish\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = [](int) { gQuit = 1; };
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  CMIO::PipeWirePublisher publisher(published, CFRunLoopGetCurrent(),
                                    [](CMIO::PipeWirePublisher::Event, const std::string& line) {
                                      std::fprintf(gReport, "%s\n", line.c_str());
                                      std::fflush(gReport);
                                    });
  if (!publisher.Start()) {
    std::fprintf(stderr, "PipeWire cannot run in this process\n");
    return 3;
  }
  // While no device stream runs the loop has nothing of its own, and a run of an empty loop returns at once: this
  // timer keeps each run waiting its tenth of a second (or until the publisher wakes it), not spinning.
  CFRunLoopTimerRef idle = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 3600, 3600, 0, 0,
                                                [](CFRunLoopTimerRef, void*) {}, nullptr);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), idle, kCFRunLoopDefaultMode);
  LumivexWatch watch;
  const CFAbsoluteTime deadline = CFAbsoluteTimeGetCurrent() + options.seconds;
  // A signal is noticed when the current run of the loop ends, normally within about a tenth of a
  // second.
  while (!gQuit && (!options.secondsGiven || CFAbsoluteTimeGetCurrent() < deadline)) {
    watch.Check();
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
  }
  // Invalidating takes the timer out of the run loop, which holds its own reference; the release
  // then drops ours.
  CFRunLoopTimerInvalidate(idle);
  CFRelease(idle);
  publisher.Stop();
  std::fprintf(gReport, "stopped publishing\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0] != "list" && args[0] != "capture" && args[0] != "publish")) {
    std::fprintf(stderr, "usage: %s list|capture|publish [--plugin BUNDLE] [--device NAME] [--rate R] [--frames N] "
                         "[--seconds S] [--png DIR] [--raw] [--restart-after N] [--hold N]\n", argv[0]);
    return 64;
  }
  Options options;
  std::vector<std::string> bundles;
  // Starts past the command. An option that needs a value but stands last fails its hasValue test
  // and is reported as unknown.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--raw") options.raw = true;
    else if (a == "--plugin" && hasValue) bundles.push_back(args[++i]);
    else if (a == "--device" && hasValue) options.device = args[++i];
    else if (a == "--rate" && hasValue) options.rate = std::atof(args[++i].c_str());
    else if (a == "--frames" && hasValue) options.frames = std::atol(args[++i].c_str());
    else if (a == "--seconds" && hasValue) {
      options.seconds = std::atof(args[++i].c_str());
      options.secondsGiven = true;
    }
    else if (a == "--png" && hasValue) options.pngFolder = args[++i];
    else if (a == "--restart-after" && hasValue) options.restartAfter = std::atol(args[++i].c_str());
    else if (a == "--hold" && hasValue) options.hold = std::atol(args[++i].c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 64;
    }
  }
  // Must come before anything is reported, or text would land in the video.
  if (options.raw) gReport = stderr;
  if (bundles.empty()) bundles = PlugInBundles(PlugInFolders());
  std::vector<CMIOHardwarePlugInRef> plugIns;
  for (const auto& bundle : bundles)
    for (CMIOHardwarePlugInRef p : LoadPlugIns(bundle)) plugIns.push_back(p);
  const std::vector<Device> devices = Devices(plugIns);
  int status = 0;
  if (args[0] == "list")
    List(devices);
  else if (args[0] == "publish")
    status = Publish(devices, options);
  else
    status = Capture(devices, options);
  // The commands have returned, so nothing here uses the devices any more. Teardown goes before
  // Release, which may drop the last reference and with it the function table.
  for (CMIOHardwarePlugInRef p : plugIns) {
    (*p)->Teardown(p);
    (*p)->Release(p);
  }
  return status;
}
