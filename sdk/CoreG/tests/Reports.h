// Collects the VERIFY reports written while it lives.
#pragma once

#include <asl/asl_observer.h>

#include <mutex>
#include <string>
#include <vector>

class Reports {
public:
  Reports() {
    asl::SetObserver([this](const asl::Message& m) {
      std::lock_guard lock(mMutex);
      mTexts.push_back(m.text);
    });
  }
  ~Reports() { asl::SetObserver(nullptr); }
  // Whether a report quoted `code` (the text after " code : ").
  bool Quoted(const std::string& code) const {
    std::lock_guard lock(mMutex);
    for (const auto& t : mTexts)
      if (t.find(" code : " + code + " in ") != std::string::npos) return true;
    return false;
  }
  size_t Count() const {
    std::lock_guard lock(mMutex);
    return mTexts.size();
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mMutex);
    return mTexts;
  }

private:
  mutable std::mutex mMutex;
  std::vector<std::string> mTexts;
};
