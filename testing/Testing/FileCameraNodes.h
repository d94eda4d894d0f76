// Cameras without hardware: while a FileCameraNodes lives, the camera layer reads each device node as a
// regular file whose first line is the camera's name; an empty file is a node that does not capture.
#pragma once

#include <QuickTime/VideoCaptureDevice.h>

#include <fstream>
#include <string>
#include <vector>

namespace Testing {

class FileCameraNodes {
public:
  FileCameraNodes() { QuickTimeEngine::SetVideoNodeProbeForTesting(&Probe); }
  ~FileCameraNodes() { QuickTimeEngine::SetVideoNodeProbeForTesting(nullptr); }
  FileCameraNodes(const FileCameraNodes&) = delete;
  FileCameraNodes& operator=(const FileCameraNodes&) = delete;

private:
  static bool Probe(const std::string& path, std::string* name, std::vector<std::string>* inputs) {
    std::ifstream file(path);
    std::getline(file, *name);
    inputs->clear();
    return !name->empty();
  }
};

}  // namespace Testing
