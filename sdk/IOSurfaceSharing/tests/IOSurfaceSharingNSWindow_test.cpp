/*
 * Checks how a surface's ID travels between processes as a 44-byte packet drawn into a window. The
 * packet tests go from fields to image to enlarged capture and back, and need no display. The
 * window tests start a virtual display, let a server in this process or a peer program announce a
 * surface, and have a client find the window by name, read it on request and report new IDs to a
 * callback. Clients are constructed, connected, given their callback and only then asked for a
 * frame. Frames carries the IDs from the callback to the test under its lock.
 */
#include <IOSurfaceSharing/IOSurfaceSharingNSWindowClientCPP.h>
#include <IOSurfaceSharing/IOSurfaceSharingNSWindowServer.h>

#include <CoreGraphics/CGWindowServer.h>
#include <Testing/PipedProcess.h>
#include <Testing/TestSurface.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Gives the provider's bytes as stored, top row first. Callers index with width * 4 per row, which
// holds for these images because their rows have no padding.
std::vector<uint8_t> Bytes(CGImageRef image) {
  CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
  std::vector<uint8_t> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  CFRelease(data);
  return bytes;
}

CGImageRef ImageOf(const std::vector<uint8_t>& bytes, size_t width, size_t height, CGColorSpaceRef space,
                   CGBitmapInfo info) {
  // CFDataCreate copies, so the vector may go away. The data is held by the provider and the
  // provider by the image, which is why each is released as soon as the next one exists. The
  // vector must hold width * height * 4 bytes.
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  CGImageRef image =
      CGImageCreate(width, height, 8, 32, width * 4, space, info, provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

// The packet's image enlarged by whole factors (each pixel a block), with `extra` columns of colour on the
// right, in the little-endian layout of window images.
CGImageRef Capture(tagIOSurfaceMessagePacket* packet, size_t across, size_t down, size_t extra = 0,
                   CGColorSpaceRef space = CGImageDataWrapper::DeviceRGB()) {
  // The packet is passed without const because the call completes its checksum in place. Callers
  // rely on that when they compare what was read with what was sent, byte for byte.
  CGImageRef image = IOSurfaceMessagePacket_CreateImage(packet);
  const std::vector<uint8_t> source = Bytes(image);
  CGImageRelease(image);
  const size_t width = 24 * across + extra, height = 40 * down;
  std::vector<uint8_t> out(width * height * 4);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = &out[(y * width + x) * 4];
      if (x >= 24 * across) {
        // These components differ from one another, so a reader that took this pixel for a packet
        // byte would notice.
        p[0] = 200, p[1] = 10, p[2] = 90, p[3] = 255;
        continue;
      }
      // Integer division maps each block back to its source pixel: with factors of 2, x = 5 and y
      // = 3 give column 2 of row 1, so index (24 + 2) * 4 + 1 = 105. Any of the four components
      // would do, as the packet image repeats the byte in all of them.
      const uint8_t v = source[((y / down) * 24 + x / across) * 4 + 1];
      // Alpha becomes 255 as in an opaque window, so the packet byte survives in the three colours
      // alone.
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  return ImageOf(out, width, height, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}

IOSurfaceRef GlobalSurface() { return Testing::CreateSurface(16, 16, 4, 'BGRA', true); }

}  // namespace

TEST(IOSurfaceMessagePacket, ChecksumAndFields) {
  // The nine digits are the usual check input for CRCs. This one value pins the polynomial, the
  // start value and the bit order, on which sender and reader must agree.
  EXPECT_EQ(IOSurfaceMessagePacket_Checksum("123456789", 9), 0x0376E6E7u);

  IOSurfaceRef surface = GlobalSurface();
  ASSERT_NE(surface, nullptr);
  tagIOSurfaceMessagePacket packet;
  ASSERT_TRUE(IOSurfaceMessagePacket_Initialize(&packet));
  // SetSurface advances the sequence number before sealing the packet, so the first announcement
  // is number 1 and 0 means that nothing has been announced.
  ASSERT_TRUE(IOSurfaceMessagePacket_SetSurface(&packet, surface, 1000000000));
  EXPECT_EQ(packet.sizeofIOSurfaceMessagePacket, 44u);
  EXPECT_EQ(packet.sequenceNumber, 1u);
  EXPECT_EQ(packet.surfaceID, IOSurfaceGetID(surface));
  EXPECT_EQ(packet.surfaceTime, 1000000000u);
  for (uint32_t word : packet.messagePadding) EXPECT_EQ(word, 0u);
  EXPECT_EQ(packet.messageChecksum, IOSurfaceMessagePacket_Checksum(&packet, 40));
  uint32_t id = 0;
  uint64_t time = 0;
  ASSERT_TRUE(IOSurfaceMessagePacket_GetSurface(&packet, &id, &time));
  EXPECT_EQ(id, IOSurfaceGetID(surface));
  EXPECT_EQ(time, 1000000000u);

  // Any changed byte of the first 40 fails the checksum.
  for (size_t i = 0; i < 40; ++i) {
    // A fresh copy for each round, so exactly one byte differs from the valid packet.
    tagIOSurfaceMessagePacket changed = packet;
    reinterpret_cast<uint8_t*>(&changed)[i] ^= 0x10;
    EXPECT_FALSE(IOSurfaceMessagePacket_GetSurface(&changed, nullptr, nullptr)) << "byte " << i;
  }
  EXPECT_FALSE(IOSurfaceMessagePacket_SetSurface(&packet, nullptr, 0));
  EXPECT_FALSE(IOSurfaceMessagePacket_SetSurface(nullptr, surface, 0));
  ASSERT_TRUE(IOSurfaceMessagePacket_SetSurface(&packet, surface, 5));
  // Two successful calls give 2; the two refused ones in between did not count.
  EXPECT_EQ(packet.sequenceNumber, 2u);
  CFRelease(surface);
}

TEST(IOSurfaceMessagePacket, ImageHoldsTheBytesFromTheBottomAndZeroElsewhere) {
  tagIOSurfaceMessagePacket packet;
  IOSurfaceMessagePacket_Initialize(&packet);
  // Values from 100 to 139 make each byte tell its own position. They also overwrite the size
  // field, so the image must hold 44 bytes whatever that field says.
  for (size_t i = 0; i < 40; ++i) reinterpret_cast<uint8_t*>(&packet)[i] = uint8_t(100 + i);
  CGImageRef image = IOSurfaceMessagePacket_CreateImage(&packet);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(CGImageGetWidth(image), 24u);
  ASSERT_EQ(CGImageGetHeight(image), 40u);
  const std::vector<uint8_t> bytes = Bytes(image);
  // Read after the image was made, so bytes 40 to 43 are compared with the checksum as that call
  // left it.
  const auto* raw = reinterpret_cast<const uint8_t*>(&packet);
  for (size_t k = 0; k < 44; ++k) {
    // The packet starts at the left of the bottom row and goes up after 24 bytes. Byte 30 is in
    // row 39 - 1 = 38 and column 6, so its pixel starts at (38 * 24 + 6) * 4 = 3672.
    const size_t row = 39 - k / 24, column = k % 24;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bytes[(row * 24 + column) * 4 + c], raw[k]) << "byte " << k;
  }
  // Nothing beyond the packet: the window is readable by every local process.
  for (size_t p = 44; p < 960; ++p) {
    const size_t row = 39 - p / 24, column = p % 24;
    ASSERT_EQ(std::memcmp(&bytes[(row * 24 + column) * 4], "\0\0\0\0", 4), 0) << "pixel " << p;
  }
  CGImageRelease(image);
}

TEST(IOSurfaceMessagePacket, ReadsCapturesOfWholeScales) {
  tagIOSurfaceMessagePacket sent;
  IOSurfaceMessagePacket_Initialize(&sent);
  sent.sequenceNumber = 9;
  sent.surfaceID = 0x1234;
  sent.surfaceTime = 77;
  CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  // The scale is the whole quotient of width by 24 and of height by 40, and the two must agree. 48
  // x 40 gives 2 and 1 and is refused; 36 x 40 gives 1 and 1, the remainder of 12 is dropped, and
  // the packet is read from the first 24 columns.
  struct Case {
    const char* name;
    size_t across, down, extra;
    CGColorSpaceRef space;
    bool decodes;
  } cases[] = {
      {"1:1", 1, 1, 0, CGImageDataWrapper::DeviceRGB(), true},
      {"twice the size, reduced without interpolation", 2, 2, 0, CGImageDataWrapper::DeviceRGB(), true},
      {"three times", 3, 3, 0, CGImageDataWrapper::DeviceRGB(), true},
      {"48 x 40: quotients 2 and 1", 2, 1, 0, CGImageDataWrapper::DeviceRGB(), false},
      {"36 x 40: quotients 1 and 1, read unscaled", 1, 1, 12, CGImageDataWrapper::DeviceRGB(), true},
      {"another RGB space at 1:1 is read as device RGB", 1, 1, 0, srgb, true},
  };
  for (const auto& c : cases) {
    CGImageRef image = Capture(&sent, c.across, c.down, c.extra, c.space);
    ASSERT_NE(image, nullptr) << c.name;
    // Left uninitialised on purpose of the check below: a failed read must still fill it, with the
    // size 44 and surface 0.
    tagIOSurfaceMessagePacket read;
    EXPECT_EQ(IOSurfaceMessagePacket_ReadFromImage(&read, image), c.decodes) << c.name;
    if (c.decodes) {
      EXPECT_EQ(std::memcmp(&read, &sent, sizeof read), 0) << c.name;
    } else {
      EXPECT_EQ(read.sizeofIOSurfaceMessagePacket, 44u) << c.name;
      EXPECT_EQ(read.surfaceID, 0u) << c.name;
    }
    CGImageRelease(image);
  }
  CGColorSpaceRelease(srgb);

  // A colour-managed capture: the middle bytes of a pixel differ.
  CGImageRef image = Capture(&sent, 1, 1);
  std::vector<uint8_t> bytes = Bytes(image);
  CGImageRelease(image);
  // Row 39, column 3 is packet byte 3, and component 2 is one of its two middle bytes. The other
  // one keeps its value, so a reader that looked at that one alone would still find a valid
  // packet; a difference of one is enough to refuse.
  bytes[(39 * 24 + 3) * 4 + 2] ^= 1;
  image = ImageOf(bytes, 24, 40, CGImageDataWrapper::DeviceRGB(),
                  kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  tagIOSurfaceMessagePacket read;
  EXPECT_FALSE(IOSurfaceMessagePacket_ReadFromImage(&read, image));
  CGImageRelease(image);
  EXPECT_FALSE(IOSurfaceMessagePacket_ReadFromImage(&read, nullptr));
}

// Every thread reduces its own captures at once; each must read its own packet, never another's.
TEST(IOSurfaceMessagePacket, NormalisesOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // The threads only count and the main thread asserts after joining them, when all 4 * 150 reads
  // are in.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      // t is captured by value because the loop goes on changing it. Each thread has its own
      // packet and image, with IDs from 0x100 to 0x103, so a mix-up in shared scaling state shows
      // as a foreign ID.
      tagIOSurfaceMessagePacket sent;
      IOSurfaceMessagePacket_Initialize(&sent);
      sent.surfaceID = uint64_t(0x100 + t);
      // Twice the size, so that each read goes through the reduction; a 1:1 capture would not need
      // it.
      CGImageRef image = Capture(&sent, 2, 2);
      for (int i = 0; i < 150; ++i) {
        tagIOSurfaceMessagePacket read;
        if (!IOSurfaceMessagePacket_ReadFromImage(&read, image) || read.surfaceID != sent.surfaceID) ++wrong;
      }
      CGImageRelease(image);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(IOSurfaceSharingNSWindow, WindowNames) {
  struct Case {
    NSString* port;
    // Zero means no number: the colon is left out with it, giving P.NSWindow and not P:0.NSWindow.
    uint32_t number;
    const char* name;
  } cases[] = {{"P"_ns, 7, "P:7.NSWindow"}, {"P"_ns, 0, "P.NSWindow"}, {"Lumivex"_ns, 30200, "Lumivex:30200.NSWindow"}};
  for (const auto& c : cases) {
    NSString* name =
        IOSurfaceSharingNSWindow::mangledServerPortNameWithPublishedPortName_publishedPortNumber(c.port, c.number);
    ASSERT_NE(name, nil);
    EXPECT_STREQ(name->UTF8String(), c.name);
  }
  // Without a port name there is no window name, rather than one made from the number alone.
  EXPECT_EQ(IOSurfaceSharingNSWindow::mangledServerPortNameWithPublishedPortName_publishedPortNumber(nil, 7), nil);
}

namespace {

// What a client's callback saw.
struct Frames {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> ids;
  // When set, the callback destructs this client before it records the ID, so a test that has seen
  // the ID knows that the destruct call has returned.
  IOSurfaceSharingNSWindowClientCPP* destructFromCallback = nullptr;

  // Static so that it can be passed as a plain function pointer; context brings back the Frames,
  // which must outlive the client's use of it. The surface is still used after the destruct call,
  // so it has to stay valid until the callback returns.
  static void Callback(IOSurfaceRef surface, uint64_t, void* context) {
    auto* frames = static_cast<Frames*>(context);
    if (frames->destructFromCallback) IOSurfaceSharingNSWindowClientCPP_Destruct(frames->destructFromCallback);
    std::lock_guard<std::mutex> hold(frames->lock);
    frames->ids.push_back(IOSurfaceGetID(surface));
    frames->changed.notify_all();
  }
  // The ids once `count` have come, or what came within the time.
  std::vector<uint32_t> WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate covers IDs that came before the wait began as well as spurious wake-ups. The
    // 20 seconds turn a lost frame into a failed comparison instead of a hang.
    changed.wait_for(hold, std::chrono::seconds(20), [&] { return ids.size() >= count; });
    // Copied while the lock is held, since later callbacks may still append.
    return ids;
  }
};

// Waits until the client's reads so far have run.
void Drain(IOSurfaceSharingNSWindowClientCPP& client) { dispatch_sync(client.queue, [] {}); }

uint32_t SurfaceLine(Testing::PipedProcess& peer) {
  const std::string line = peer.ReadLine();
  // For "surface 123" the number starts at index 8 and the result is 123. A line of another kind,
  // or none because the peer has ended, gives 0, which the callers reject.
  return line.rfind("surface ", 0) == 0 ? uint32_t(std::stoul(line.substr(8))) : 0;
}

// The peer as another user (nobody), its output on a pipe; -1 when that cannot be done here.
struct OtherUsersPeer {
  pid_t pid = -1;
  int input = -1, output = -1;
  OtherUsersPeer(std::vector<std::string> arguments) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the peer; the copies dup2 makes on 0 and 1
    // stay open. Without it the peer would hold the write end of its own input and never see it
    // end.
    if (::geteuid() != 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::string program = IOSURFACESHARING_NSWINDOW_TEST_PEER;
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    // The pointers refer into arguments, which must not change from here until execv; the null
    // after them ends the list.
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      // The group goes first, because a process that has given up root may no longer change it.
      // _exit leaves without running the test program's own exit handlers in the child.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(output, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  ~OtherUsersPeer() {
    // With no child there is nothing to wait for. Otherwise the input is closed before waitpid,
    // since a peer that runs until its input ends would keep the wait from returning.
    if (pid <= 0) return;
    ::close(input);
    ::close(output);
    ::waitpid(pid, nullptr, 0);
  }
};

}  // namespace

TEST(IOSurfaceSharingNSWindowServer, AnnouncesThroughItsOwnOffScreenWindow) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  ASSERT_TRUE(import_IOSurfaceSharingNSWindowServer());

  auto* connection = IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber("P"_ns,
                                                                                        NSNumber::numberWithUnsignedInt(7));
  // The factory returns the general output type; the cast succeeds only if the import above made
  // it choose the window-based server.
  auto* server = dynamic_cast<IOSurfaceSharingNSWindowServer*>(
      IOSurfaceSharingServerOutput::serverOutputWithConnectionID(connection));
  ASSERT_NE(server, nil);
  ASSERT_TRUE(server->hasServerConnection());
  EXPECT_STREQ(server->windowExactBytes()->abstractWindowName()->UTF8String(), "P:7.NSWindow");

  // A window on the screen with the same title is never taken for ours.
  const uint32_t lookalike = display.MakeWindow({.utf8Name = "P:7.NSWindow", .className = "Other"});
  display.SetClientLists({lookalike}, {lookalike});

  IOSurfaceRef surface = GlobalSurface();
  ASSERT_TRUE(server->broadcastSurface_withSurfaceTime(surface, 42));
  ASSERT_TRUE(server->findServerPublishedPortName());
  EXPECT_EQ(server->globalWindowID(), server->windowExactBytes()->quartzWindowID());
  EXPECT_NE(server->globalWindowID(), lookalike);

  CGImageRef image = server->windowExactBytes()->copyWindowImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 24u);
  tagIOSurfaceMessagePacket read;
  ASSERT_TRUE(IOSurfaceMessagePacket_ReadFromImage(&read, image));
  EXPECT_EQ(read.surfaceID, IOSurfaceGetID(surface));
  // The first broadcast of a new server, hence number 1; the ID and time are those handed to it.
  EXPECT_EQ(read.sequenceNumber, 1u);
  EXPECT_EQ(read.surfaceTime, 42u);
  // Takes over the image's reference, so it is not released here and must not be used afterwards.
  EXPECT_TRUE(server->verifyMessageAndReleaseImage(image));
  EXPECT_FALSE(server->broadcastSurface_withSurfaceTime(nullptr, 0));
  CFRelease(surface);
}

TEST(IOSurfaceSharingNSWindowClient, ReadsEachAnnouncementOfAnotherProcessOnce) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  Testing::PipedProcess peer(IOSURFACESHARING_NSWINDOW_TEST_PEER, {"serve", "P", "7"});
  // The peer prints the ID once it has announced the surface, so from here on the window is there
  // to be found.
  const uint32_t first = SurfaceLine(peer);
  ASSERT_NE(first, 0u);

  IOSurfaceSharingNSWindowClientCPP client;
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_Construct(&client));
  // Another owner than the one asked for: not taken.
  EXPECT_FALSE(IOSurfaceSharingNSWindowClientCPP_ConnectWindow(&client, CFSTR("P"), 7, CFSTR("Somebody")));
  // A failed connect leaves no window to read, so the request is refused at once and nothing is
  // queued.
  EXPECT_FALSE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(&client));
  // The owner is the peer program (its name as the process table has it).
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_ConnectWindow(&client, CFSTR("P"), 7, CFSTR("IOSurfaceSharin")));
  Frames frames;
  // Set before the first request, so the first new packet already has somewhere to go.
  IOSurfaceSharingNSWindowClientCPP_SetFrameCallback(&client, &Frames::Callback, &frames);

  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(&client));
  EXPECT_EQ(frames.WaitFor(1), std::vector<uint32_t>{first});
  // The same packet again: nothing new, however often it is read.
  for (int i = 0; i < 50; ++i) IOSurfaceSharingNSWindowClientCPP_RequestFrame(&client);
  // Needed before counting: the wait for one ID returns at once because the first is already
  // there, and would miss a duplicate still in the queue.
  Drain(client);
  EXPECT_EQ(frames.WaitFor(1).size(), 1u);
  CGImageRef last = IOSurfaceSharingNSWindowClientCPP_CopyLastWindowImage(&client);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(CGImageGetWidth(last), 24u);
  CGImageRelease(last);

  ASSERT_TRUE(peer.WriteLine("next"));
  // Reading the peer's answer first makes sure the new packet is in the window before the client
  // looks; otherwise it could read the old one and report nothing.
  const uint32_t second = SurfaceLine(peer);
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(&client));
  // The whole list is compared, so a repeat of the first ID fails as much as a missing second one.
  EXPECT_EQ(frames.WaitFor(2), (std::vector<uint32_t>{first, second}));

  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_Destruct(&client));
  EXPECT_FALSE(IOSurfaceSharingNSWindowClientCPP_IsValid(&client));
  // The record itself is still in scope, so a destructed client can be asked and answers false.
  EXPECT_FALSE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(&client));
  peer.CloseInput();
  // The end of its input is the peer's signal to stop, and it must then exit with status 0.
  EXPECT_EQ(peer.Wait(), 0);
}

TEST(IOSurfaceSharingNSWindowClient, RefusesAWindowOfAnotherUser) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the forger as another user";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  // A surface of ours that nobody announces: the forged packet points at it.
  IOSurfaceRef secret = GlobalSurface();
  ASSERT_NE(secret, nullptr);
  OtherUsersPeer forger({"forge", "P", "7", std::to_string(IOSurfaceGetID(secret))});
  // Waits until the forged window is up, so the refusal below is not just a window that was not
  // there yet.
  ASSERT_EQ(forger.ReadLine(), "ready");

  IOSurfaceSharingNSWindowClientCPP client;
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_Construct(&client));
  // No owner name is given, so nothing is filtered by name and the refusal rests on whose process
  // owns the window.
  EXPECT_FALSE(IOSurfaceSharingNSWindowClientCPP_ConnectWindow(&client, CFSTR("P"), 7, nullptr));

  // Beside our own server the forged window is passed over, whichever comes first in the list.
  Testing::PipedProcess peer(IOSURFACESHARING_NSWINDOW_TEST_PEER, {"serve", "P", "7"});
  const uint32_t announced = SurfaceLine(peer);
  ASSERT_NE(announced, 0u);
  // The same client may try again after a refused connect. Both windows now bear the name
  // P:7.NSWindow, and the ID received shows which was chosen.
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_ConnectWindow(&client, CFSTR("P"), 7, nullptr));
  Frames frames;
  IOSurfaceSharingNSWindowClientCPP_SetFrameCallback(&client, &Frames::Callback, &frames);
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(&client));
  // Getting the announced ID rather than that of secret proves that the packet came from the
  // peer's window.
  EXPECT_EQ(frames.WaitFor(1), std::vector<uint32_t>{announced});
  IOSurfaceSharingNSWindowClientCPP_Destruct(&client);
  peer.CloseInput();
  CFRelease(secret);
}

TEST(IOSurfaceSharingNSWindowClient, DestructsFromItsOwnCallback) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  Testing::PipedProcess peer(IOSURFACESHARING_NSWINDOW_TEST_PEER, {"serve", "Q", "0"});
  const uint32_t announced = SurfaceLine(peer);
  ASSERT_NE(announced, 0u);

  // On the heap so that the record's lifetime is set by the delete at the end and not by the
  // destruct call, which comes earlier and from inside the callback.
  auto* client = new IOSurfaceSharingNSWindowClientCPP;
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_Construct(client));
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_ConnectWindow(client, CFSTR("Q"), 0, nullptr));
  Frames frames;
  // Must be in place before the first request, as the callback reads it without taking the lock.
  frames.destructFromCallback = client;
  IOSurfaceSharingNSWindowClientCPP_SetFrameCallback(client, &Frames::Callback, &frames);
  // A second read waits behind the first; it must leave the destructed record alone.
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(client));
  ASSERT_TRUE(IOSurfaceSharingNSWindowClientCPP_RequestFrame(client));
  EXPECT_EQ(frames.WaitFor(1), std::vector<uint32_t>{announced});
  // Reads the record after its destruction, so Destruct may clear it but must not free it.
  EXPECT_FALSE(IOSurfaceSharingNSWindowClientCPP_IsValid(client));
  // Leaves the second read time to run while the record's memory still exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  delete client;
  peer.CloseInput();
}
