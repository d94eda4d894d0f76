// Collects the VERIFY lines the logger sends through ASL while a test runs (without their line ends).
#pragma once

#include <asl/asl_observer.h>

#include <mutex>
#include <string>
#include <vector>

class VerifyLines {
public:
  VerifyLines() {
    asl::SetObserver([this](const asl::Message& m) {
      std::lock_guard lock(mLock);
      if (m.text.find("VERIFY FAILED") == std::string::npos) return;
      std::string line = m.text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      mLines.push_back(line);
    });
  }
  ~VerifyLines() { asl::SetObserver(nullptr); }
  VerifyLines(const VerifyLines&) = delete;
  VerifyLines& operator=(const VerifyLines&) = delete;
  std::vector<std::string> lines() {
    std::lock_guard lock(mLock);
    return mLines;
  }

private:
  std::mutex mLock;
  std::vector<std::string> mLines;
};
