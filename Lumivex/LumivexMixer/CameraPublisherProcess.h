// The camera publisher of the running application: the bundle's helper `CMIOCaptureHost publish` over the
// bundle's device plug-in, in a process of its own (as every capture client loads the plug-in apart from the
// application). It runs from launch to quit; each line it reports reaches `report` on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class CameraPublisherProcess {
public:
  using Report = std::function<void(const std::string& line)>;

  explicit CameraPublisherProcess(Report report);
  ~CameraPublisherProcess();  // Stop
  CameraPublisherProcess(const CameraPublisherProcess&) = delete;
  CameraPublisherProcess& operator=(const CameraPublisherProcess&) = delete;

  // Starts `helper publish --plugin plugIn`; false (with the reason in `error`) when it cannot start.
  bool Start(const std::string& helper, const std::string& plugIn, std::string& error);
  // Asks the helper to quit (its nodes leave the daemon) and waits for it.
  void Stop();
  pid_t GetProcessID() const { return mPid; }

  // What a status line shows for a reported line; empty for lines that change no status.
  static std::string StatusOfLine(const std::string& line);

private:
  struct Lines;
  Report mReport;
  pid_t mPid = -1;
  std::shared_ptr<Lines> mLines;
};
