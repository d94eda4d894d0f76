/*
 * Turns each client's message into one line for syslog(3). asl_log gathers its arguments for
 * asl_vlog, which checks the level, formats the text and then, under one process-wide lock, shows
 * the record to the observer before sending the line. A client only carries the settings given to
 * asl_open; the lock and the observer are the shared state.
 */
#include "asl.h"

#include "asl_observer.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <string>

struct __aslclient {
  std::string ident;
  bool hasIdent;
  std::string facility;
  uint32_t opts;
};

namespace {

// syslog(3) keeps one ident and one option set per process, so a message is sent as one
// openlog/syslog/closelog sequence under this lock.
std::mutex& Lock() {
  static std::mutex* mutex = new std::mutex;  // outlives static destructors that may still log
  return *mutex;
}

std::function<void(const asl::Message&)>& Observer() {
  // Read and replaced only with Lock() held. It is never freed, so late logging can still reach
  // it.
  static auto* observer = new std::function<void(const asl::Message&)>;
  return *observer;
}

std::string Format(const char* format, va_list args) {
  if (!format) return {};
  va_list copy;
  // The first pass uses up the copy, which leaves args intact for a second pass over a longer
  // text.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // The length excludes the terminator: 511 characters fit in the 512 bytes, while 512 would be
  // cut and need the second pass.
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string text(size_t(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(n));
  return text;
}

}  // namespace

namespace asl {
void SetObserver(std::function<void(const Message&)> observer) {
  std::lock_guard lock(Lock());
  Observer() = std::move(observer);
}
}  // namespace asl

aslclient asl_open(const char* ident, const char* facility, uint32_t opts) {
  return new __aslclient{ident ? ident : "", ident != nullptr, facility ? facility : "user", opts};
}

void asl_close(aslclient client) { delete client; }

int asl_vlog(aslclient client, aslmsg, int level, const char* format, va_list args) {
  if (level < ASL_LEVEL_EMERG || level > ASL_LEVEL_DEBUG) return -1;
  static const __aslclient kDefaultClient{"", false, "user", 0};
  const __aslclient& c = client ? *client : kDefaultClient;
  const std::string text = Format(format, args);
  const std::string line = c.facility.empty() ? text : "[" + c.facility + "] " + text;

  std::lock_guard lock(Lock());
  if (auto& observer = Observer()) observer(asl::Message{c.ident, c.facility, level, text});
  // openlog may keep the ident pointer itself, so the string must live until the log is reopened
  // below with a null ident.
  openlog(c.hasIdent ? c.ident.c_str() : nullptr, LOG_PID | ((c.opts & ASL_OPT_STDERR) ? LOG_PERROR : 0), LOG_USER);
  // The finished line goes in as an argument, so percent signs in it stay literal.
  syslog(LOG_USER | level, "%s", line.c_str());
  closelog();
  openlog(nullptr, 0, LOG_USER);  // closelog keeps the options; leave plain syslog(3) calls unechoed
  return 0;
}

int asl_log(aslclient client, aslmsg msg, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = asl_vlog(client, msg, level, format, args);
  va_end(args);
  return result;
}
