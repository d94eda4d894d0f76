// Every ASL message (VERIFY reports among them) sent while it lives, from any thread. Needs asl.
#pragma once

#include <asl/asl_observer.h>

#include <mutex>
#include <string>
#include <vector>

namespace Testing {

class ReportCapture {
public:
  ReportCapture() {
    asl::SetObserver([this](const asl::Message& m) {
      std::lock_guard lock(mMutex);
      mMessages.push_back(m);
    });
  }
  ~ReportCapture() { asl::SetObserver(nullptr); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  std::vector<asl::Message> messages() const {
    std::lock_guard lock(mMutex);
    return mMessages;
  }
  size_t Count() const {
    std::lock_guard lock(mMutex);
    return mMessages.size();
  }
  // The messages' texts, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages()) texts.push_back(m.text);
    return texts;
  }
  // The texts that are VERIFY failures.
  std::vector<std::string> VerifyLines() const {
    std::vector<std::string> lines;
    for (const auto& m : messages())
      if (m.text.find("VERIFY FAILED") != std::string::npos) lines.push_back(m.text);
    return lines;
  }
  // How many messages contain `part`.
  size_t Containing(const std::string& part) const {
    size_t count = 0;
    for (const auto& m : messages()) count += m.text.find(part) != std::string::npos;
    return count;
  }
  // Whether a report quoted `code` (the text after " code : ").
  bool Quoted(const std::string& code) const {
    for (const auto& m : messages())
      if (m.text.find(" code : " + code + " in ") != std::string::npos) return true;
    return false;
  }
  // The condition texts (between " code : " and " in sdk/") of the reports from sdk/, in order.
  std::vector<std::string> Conditions() const {
    std::vector<std::string> conditions;
    for (const auto& m : messages()) {
      const std::string prefix = " code : ";
      const size_t start = m.text.find(prefix);
      const size_t end = m.text.find(" in sdk/", start);
      if (start != std::string::npos && end != std::string::npos)
        conditions.push_back(m.text.substr(start + prefix.size(), end - start - prefix.size()));
    }
    return conditions;
  }

private:
  mutable std::mutex mMutex;
  std::vector<asl::Message> mMessages;
};

}  // namespace Testing
