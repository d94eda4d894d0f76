// The shared camera of one test: its QuickTime folders, camera folder and semaphore names, pointed
// at by the environment of the test's child processes; and the processes themselves.
#pragma once

#include "SharedCameraTestSupport.h"

#include <Testing/LoggedProcess.h>

#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace test {

struct CameraSandbox {
  QuickTimeFolders folders;
  TemporaryFolder camera;
  SemaphoreStem stem;

  std::map<std::string, std::string> Variables() const {
    return {{"LUMIVEX_USER_LIBRARY", folders.user.string()},
            {"LUMIVEX_SYSTEM_LIBRARY", folders.system.string()},
            {"LUMIVEX_LOCAL_LIBRARY", folders.local.string()},
            {SharedGWorldMemory::kFolderVariable, camera.path().string()},
            {SharedGWorldMemory::kSemaphoreVariable, stem.stem()}};
  }
  // In this (child) process, before the component loads.
  void Export() const {
    for (const auto& [name, value] : Variables()) ::setenv(name.c_str(), value.c_str(), 1);
  }
  fs::path CameraFile() const {
    for (const auto& entry : fs::directory_iterator(camera.path()))
      if (entry.path().extension() == ".tmp") return entry.path();
    return {};
  }
  // The slot the file's marker names: 0, 1, or -1 (none, or no file).
  int PublishedSlot() const {
    const auto bytes = ReadBytes(CameraFile());
    if (bytes.size() != SharedGWorldMemory::kFileSizeBytes) return -1;
    uint32_t marker = 0;
    std::memcpy(&marker, &bytes[SharedGWorldMemory::kReadBufferMarkerOffset], 4);
    return marker == SharedGWorldMemory::kMarkerBuffer0 ? 0 : marker == SharedGWorldMemory::kMarkerBuffer1 ? 1 : -1;
  }
};

// A program started with the sandbox's environment; its output goes to files of a folder of its own.
struct ProcessFolder {
  TemporaryFolder io;
};
class Process : private ProcessFolder, public Testing::LoggedProcess {
public:
  Process(const CameraSandbox& sandbox, const std::string& program, const std::vector<std::string>& arguments)
      : LoggedProcess(program, arguments, io.path() / "out", io.path() / "err", {Environment(sandbox)}) {}

private:
  static std::vector<std::string> Environment(const CameraSandbox& sandbox) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : sandbox.Variables()) entries.push_back(name + "=" + value);
    return entries;
  }
};

// The number after "name=" in the last line of counts that has it; -1 when missing.
inline long Count(const std::string& text, const std::string& name) {
  const size_t at = text.rfind(name + "=");
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + name.size() + 1);
}

inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Asks a program that prints its counts on SIGUSR1 for them and waits for the new line; the text of
// all its output then. Empty when no line came within `seconds`.
inline std::string CountsNow(const Process& process, int seconds) {
  const size_t before = Occurrences(process.Out(), "\n");
  process.Signal(SIGUSR1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = process.Out();
    if (Occurrences(out, "\n") > before) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

// Polls the counts until `name` has reached `value`; false after `seconds`.
inline bool WaitForCount(const Process& process, const std::string& name, long value, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Count(CountsNow(process, seconds), name) >= value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}


}  // namespace test
