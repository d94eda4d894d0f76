// The device layer of the Linux desktop: each device of the loaded device plug-ins becomes a PipeWire camera
// node ("Video/Source"), which browsers (through the camera portal), GStreamer and, through pw-v4l2, V4L2
// programs open. The device's stream starts when the first consumer links to the node and stops when the last
// one leaves, as a capture client's start and stop would.
//
// Plug-in calls run on the run loop given at construction (the plug-in's timers live there); PipeWire runs on
// a thread loop of its own. Without a daemon, or after losing it, the publisher retries every second.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreMediaIO/CMIOHardware.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CMIO {

class PipeWirePublisher {
public:
  struct Device {
    CMIOHardwarePlugInRef plugIn;
    CMIOObjectID device;
    CMIOObjectID stream;
    std::string name;
  };

  // What the publisher tells its owner, one line each time its state changes; called on PipeWire's thread.
  enum class Event {
    kPublished,     // every node is on the daemon
    kNoDaemon,      // no daemon to publish on (said once until published again)
    kDaemonLost,    // the daemon went away; retrying
    kStreamStarted, // a first consumer linked to a node
    kStreamStopped, // its last consumer left
    kUnusable,      // a device with nothing a consumer could read
  };
  using Report = std::function<void(Event event, const std::string& line)>;

  PipeWirePublisher(std::vector<Device> devices, CFRunLoopRef pluginRunLoop, Report report);
  ~PipeWirePublisher();  // Stop
  PipeWirePublisher(const PipeWirePublisher&) = delete;
  PipeWirePublisher& operator=(const PipeWirePublisher&) = delete;

  // Starts the thread loop and the first connection attempt; false when PipeWire itself cannot run.
  bool Start();
  // Removes the nodes and stops every running device stream. Start and Stop run on the plug-in run loop's
  // thread.
  void Stop();

  // The daemon's socket as libpipewire finds it, for messages.
  static std::string DaemonSocketPath();

private:
  class Node;
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace CMIO
