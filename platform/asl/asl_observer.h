// Lets a test see every message the ASL stand-in sends, as a record, before it reaches syslog(3).
#pragma once

#include <functional>
#include <string>

namespace asl {

struct Message {
  std::string ident;     // as given to asl_open ("" when null)
  std::string facility;  // as given to asl_open ("user" when null)
  int level;
  std::string text;      // the formatted message, exactly
};

// One observer per process; an empty function removes it. It runs under the stand-in's lock,
// so it must not log through ASL itself.
void SetObserver(std::function<void(const Message&)> observer);

}  // namespace asl
