// The V4L2 capture nodes of the device folder, probed once and kept current by watching the folder:
// opening every node on each listing is slow (a camera's driver may wake the hardware) and the
// grabber lists its devices several times for one change of camera.
#include "VideoCaptureDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QuickTimeEngine {

namespace {

struct ProbedNode {
  std::string name;
  std::vector<std::string> inputs;
};

// The node number of a "videoN" entry, or -1.
int NodeNumber(const char* name) {
  if (std::strncmp(name, "video", 5) != 0 || !std::isdigit(UInt8(name[5]))) return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 5, &end, 10);
  return *end == 0 && n < 1 << 20 ? int(n) : -1;
}

std::set<int> VideoNodes(const std::string& folder) {
  std::set<int> nodes;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return nodes;
  while (const dirent* entry = readdir(dir)) {
    const int n = NodeNumber(entry->d_name);
    if (n >= 0) nodes.insert(n);
  }
  closedir(dir);
  return nodes;
}

class VideoDeviceFolder {
public:
  ~VideoDeviceFolder() { Unwatch(); }

  // The capture devices among the folder's nodes, in the order of their numbers.
  std::vector<VideoCaptureDeviceInfo> Devices(const std::string& folder) {
    std::lock_guard lock(mMutex);
    if (folder != mFolder) {
      Unwatch();
      mFolder = folder;
      mNodes.clear();
      Watch();
      Rescan(nullptr);
    } else if (mWatch < 0) {
      mNodes.clear();  // nothing tells of changes: probe again
      Watch();
      Rescan(nullptr);
    } else {
      bool everything = false;
      std::set<int> changed;
      if (ReadChanges(&changed, &everything)) Rescan(everything ? nullptr : &changed);
    }
    std::vector<VideoCaptureDeviceInfo> devices;
    for (const auto& [number, node] : mNodes) {
      if (!node) continue;
      const std::string path = mFolder + "/video" + std::to_string(number);
      VideoCaptureDeviceInfo info;
      info.name = node->name.empty() ? "video" + std::to_string(number) : node->name;
      // A capture device has at least one input even when its driver lists none.
      info.inputs = node->inputs.empty() ? std::vector<std::string>{"Camera"} : node->inputs;
      info.open = [path] { return NewV4L2Camera(path); };
      devices.push_back(std::move(info));
    }
    return devices;
  }

  void SetProbe(VideoNodeProbe probe) {
    std::lock_guard lock(mMutex);
    mProbe = std::move(probe);
    mFolder.clear();  // what was probed before does not count
    Unwatch();
  }

private:
  void Watch() {
    mInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mInotify < 0) return;
    mWatch = inotify_add_watch(mInotify, mFolder.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR);
    if (mWatch < 0) Unwatch();
  }

  void Unwatch() {
    if (mInotify >= 0) ::close(mInotify);
    mInotify = mWatch = -1;
  }

  // Reads what happened in the folder without waiting: the node numbers touched, or everything
  // when the folder itself went or events were lost. False when nothing happened.
  bool ReadChanges(std::set<int>* changed, bool* everything) {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
      const ssize_t length = ::read(mInotify, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0) {
        if (length < 0 && errno != EAGAIN) *everything = any = true;
        break;
      }
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          *everything = any = true;
          continue;
        }
        const int n = event->len ? NodeNumber(event->name) : -1;
        if (n >= 0) {
          changed->insert(n);
          any = true;
        }
      }
    }
    if (*everything) {
      // The watch may be gone with the folder: start over on the next listing.
      Unwatch();
      mNodes.clear();
      Watch();
    }
    return any;
  }

  // Probes the nodes that are new or touched (all of them when `touched` is null) and forgets the
  // ones that went.
  void Rescan(const std::set<int>* touched) {
    const std::set<int> present = VideoNodes(mFolder);
    std::erase_if(mNodes, [&](const auto& entry) {
      return !present.count(entry.first) || !touched || touched->count(entry.first);
    });
    for (int number : present) {
      if (mNodes.count(number)) continue;
      const std::string path = mFolder + "/video" + std::to_string(number);
      ProbedNode node;
      const bool capture = mProbe ? mProbe(path, &node.name, &node.inputs) : ProbeV4L2Node(path, &node.name, &node.inputs);
      mNodes[number] = capture ? std::optional<ProbedNode>(std::move(node)) : std::nullopt;
    }
  }

  std::mutex mMutex;
  std::string mFolder;
  int mInotify = -1;
  int mWatch = -1;
  std::map<int, std::optional<ProbedNode>> mNodes;  // every videoN node; empty when not a capture device
  VideoNodeProbe mProbe;
};

VideoDeviceFolder& TheFolder() {
  static VideoDeviceFolder folder;
  return folder;
}

}  // namespace

std::string VideoCaptureDeviceFolder() {
  const char* dirVariable = std::getenv("LUMIVEX_VIDEO_DEVICE_DIR");
  return dirVariable && *dirVariable ? dirVariable : "/dev";
}

void AddV4L2Devices(std::vector<VideoCaptureDeviceInfo>& devices) {
  for (VideoCaptureDeviceInfo& info : TheFolder().Devices(VideoCaptureDeviceFolder()))
    devices.push_back(std::move(info));
}

void SetVideoNodeProbeForTesting(VideoNodeProbe probe) { TheFolder().SetProbe(std::move(probe)); }

}  // namespace QuickTimeEngine
