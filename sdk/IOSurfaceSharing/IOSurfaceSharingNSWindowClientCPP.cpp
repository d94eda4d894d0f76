/*
 * Receives frames through a window: it finds the window by its mangled name, takes an image of it
 * on request, reads a message packet out of the image and passes the surface named there to a
 * callback. Construct comes first, then ConnectWindow and SetFrameCallback, then RequestFrame for
 * each wanted read, and Destruct last. Reads run one at a time on the record's serial queue. A
 * separate counted block tells a queued read whether the record still exists, so it can be asked
 * after the record is gone.
 */
#include "IOSurfaceSharingNSWindowClientCPP.h"

#include <IOSurfaceSharing/IOSurfaceMessagePacket.h>
#include <IOSurfaceSharing/IOSurfaceSharingNSWindowServer.h>
#include <IOSurfaceSharing/NSWindowExactBytes.h>

#include <CoreX/UCoreCGWindowList.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

// What the queued reads share with the record: whether it still exists, and whether a read waits.
struct IOSurfaceSharingNSWindowClientReads {
  // One reference belongs to the record and one to each queued read; the last to let go deletes
  // the block.
  std::atomic<int> references{1};
  std::atomic<bool> alive{true};
  std::atomic<bool> waiting{false};

  void Retain() { references.fetch_add(1); }
  void Release() {
    if (references.fetch_sub(1) == 1) delete this;
  }
};

namespace {

// Construct stores this value and Destruct zeroes it, so the other calls refuse a destructed
// record.
constexpr uint32_t kValidityTag = sizeof(IOSurfaceSharingNSWindowClientCPP);

// The client whose read runs on this thread (its frame callback may destruct it).
thread_local const IOSurfaceSharingNSWindowClientCPP* tReadingClient = nullptr;

bool Valid(const IOSurfaceSharingNSWindowClientCPP* client) { return client && client->validityTag == kValidityTag; }

void ReplaceString(CFStringRef* slot, CFStringRef value) {
  // Retained first, so that setting a slot to the string it already holds does not free it.
  if (value) CFRetain(value);
  if (*slot) CFRelease(*slot);
  *slot = value;
}

// The process the window server says made the window runs as our user.
bool OwnedByOurUser(CFDictionaryRef window) {
  const SInt64 pid = UCoreCGWindowInfo_GetWindowOwnerPID(window);
  struct stat process {};
  // A process that has exited has no /proc entry, so stat fails and the window counts as not ours.
  return pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &process) == 0 && process.st_uid == ::getuid();
}

void ReadWindow(IOSurfaceSharingNSWindowClientCPP* client) {
  CGImageRef image = CGWindowCreateImageWithWindowID(client->windowID);
  if (!image) return;
  CGImageRelease(client->lastWindowImage);
  // The record keeps a reference of its own; the one from the create call is released at the end.
  client->lastWindowImage = CGImageRetain(image);

  tagIOSurfaceMessagePacket packet;
  std::memset(&packet, 0, sizeof packet);
  uint32_t surfaceID = 0;
  uint64_t surfaceTime = 0;
  IOSurfaceRef surface = nullptr;
  IOSurfaceSharingNSWindowClientCPP_FrameCallback callback = nullptr;
  void* context = nullptr;
  // A packet with the checksum of the last one taken brings no new frame. The checksum is stored
  // only once a surface was read from the packet, so a packet that failed there is tried again
  // next time.
  if (IOSurfaceMessagePacket_ReadFromImage(&packet, image) && packet.messageChecksum != client->lastChecksum &&
      IOSurfaceMessagePacket_GetSurface(&packet, &surfaceID, &surfaceTime)) {
    client->lastChecksum = packet.messageChecksum;
    client->lastSurfaceID = surfaceID;
    client->lastSurfaceTime = surfaceTime;
    callback = client->frameCallback;
    context = client->frameCallbackContext;
    // A surface that no longer exists gives null; the frame is then recorded, but the callback is
    // not called.
    if (callback) surface = IOSurfaceLookup(surfaceID);
  }
  // The callback is the last use of the record: it may destruct it.
  if (surface) {
    callback(surface, surfaceTime, context);
    CFRelease(surface);
  }
  CGImageRelease(image);
}

}  // namespace

bool import_IOSurfaceSharingNSWindowClientCPP() { return import_IOSurfaceMessagePacket() && import_NSWindowExactBytes(); }

bool IOSurfaceSharingNSWindowClientCPP_Construct(IOSurfaceSharingNSWindowClientCPP* client) {
  if (!client) return false;
  std::memset(static_cast<void*>(client), 0, sizeof *client);
  client->validityTag = kValidityTag;
  client->queue = dispatch_queue_create("IOSurfaceSharingNSWindowClientCPP", DISPATCH_QUEUE_SERIAL);
  client->reads = new IOSurfaceSharingNSWindowClientReads;
  // Without a queue the record still counts as valid, so Destruct can free the rest, but
  // RequestFrame refuses it.
  return client->queue != nullptr;
}

bool IOSurfaceSharingNSWindowClientCPP_ConnectWindow(IOSurfaceSharingNSWindowClientCPP* client, CFStringRef portName,
                                                    uint32_t portNumber, CFStringRef ownerName) {
  if (!Valid(client)) return false;
  NSString* name = portName ? IOSurfaceSharingNSWindow::mangledServerPortNameWithPublishedPortName_publishedPortNumber(
                                   NSString::fromCFString(portName), portNumber)
                             : nil;
  ReplaceString(&client->windowName, name ? name->CFString() : nullptr);
  ReplaceString(&client->windowOwnerName, ownerName);
  if (client->windowName) {
    CFStringRef wanted = client->windowName;
    CFStringRef owner = client->windowOwnerName;
    UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex, CFDictionaryRef window) {
      if (!UCoreCGWindowInfo_HasWindowName(window, wanted)) return true;
      if (owner && !UCoreCGWindowInfo_HasWindowOwnerName(window, owner)) return true;
      if (!OwnedByOurUser(window)) return true;  // a look-alike of another user
      client->windowID = uint32_t(UCoreCGWindowInfo_GetWindowID(window));
      // False ends the enumeration, so the first window that passes the tests is taken.
      return false;
    });
  }
  return client->windowID != 0;
}

bool IOSurfaceSharingNSWindowClientCPP_SetFrameCallback(IOSurfaceSharingNSWindowClientCPP* client,
                                                       IOSurfaceSharingNSWindowClientCPP_FrameCallback callback,
                                                       void* context) {
  if (!Valid(client)) return false;
  client->frameCallback = callback;
  client->frameCallbackContext = context;
  return true;
}

bool IOSurfaceSharingNSWindowClientCPP_RequestFrame(IOSurfaceSharingNSWindowClientCPP* client) {
  if (!Valid(client) || !client->windowID || !client->queue) return false;
  IOSurfaceSharingNSWindowClientReads* reads = client->reads;
  if (reads->waiting.exchange(true)) return true;  // the waiting read will show the newest packet
  reads->Retain();
  dispatch_async(client->queue, [client, reads] {
    // Cleared before the image is taken: a request that comes during the read then queues another
    // one, and a packet drawn meanwhile is not missed.
    reads->waiting = false;
    if (reads->alive) {
      tReadingClient = client;
      ReadWindow(client);
      tReadingClient = nullptr;
    }
    reads->Release();
  });
  return true;
}

bool IOSurfaceSharingNSWindowClientCPP_IsValid(const IOSurfaceSharingNSWindowClientCPP* client) {
  return Valid(client);
}

bool IOSurfaceSharingNSWindowClientCPP_IsConnected(const IOSurfaceSharingNSWindowClientCPP* client) {
  return Valid(client) && client->windowID != 0;
}

uint32_t IOSurfaceSharingNSWindowClientCPP_GetWindowID(const IOSurfaceSharingNSWindowClientCPP* client) {
  return Valid(client) ? client->windowID : 0;
}

bool IOSurfaceSharingNSWindowClientCPP_Disconnect(IOSurfaceSharingNSWindowClientCPP* client) {
  if (!Valid(client)) return false;
  client->windowID = 0;
  return true;
}

CGImageRef IOSurfaceSharingNSWindowClientCPP_CopyLastWindowImage(const IOSurfaceSharingNSWindowClientCPP* client) {
  return Valid(client) ? CGImageRetain(client->lastWindowImage) : nullptr;
}

bool IOSurfaceSharingNSWindowClientCPP_Destruct(IOSurfaceSharingNSWindowClientCPP* client) {
  if (!Valid(client)) return false;
  ReplaceString(&client->windowName, nullptr);
  ReplaceString(&client->windowOwnerName, nullptr);
  // Set before the queue is drained, so reads still waiting there return without touching the
  // window and the drain waits only for one in progress.
  client->reads->alive = false;  // reads queued from now on leave the record alone
  if (client->queue) {
    // From the frame callback the read in progress is the caller: waiting for it would never end.
    if (tReadingClient != client) dispatch_sync(client->queue, [] {});
    dispatch_release(client->queue);
  }
  // A read still running or queued holds its own reference, so the block outlives the record for
  // it.
  client->reads->Release();
  CGImageRelease(client->lastWindowImage);
  std::memset(static_cast<void*>(client), 0, sizeof *client);
  return true;
}
