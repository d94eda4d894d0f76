// libFuzzer target for command texts: the first byte picks the locale numbers are read in, the rest is the
// text as UTF-8. Reading must give at most one message per key, in the order they are applied, titles as
// texts and everything else as numbers.
#include "../AppController_Commands.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreMachDebugLogSetUseLogger(kCoreLogOutputSyslog);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLocales[] = {"en_US.UTF-8", "de_DE.UTF-8", "fr_CH.UTF-8", "ar_EG.UTF-8", "C"};
  setenv("LC_ALL", kLocales[data[0] % 5], 1);
  NS::AutoreleasePool pool;
  NSString* text = NSString::fromUTF8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::vector<AppCommand> commands = AppCommandsFromText(text);
  if (commands.size() > 7) std::abort();
  static const char* const kOrder[] = {"setTitle:", "setTitleEnabled:", "setTitle:", "setTitleEnabled:",
                                       "Command_setCrossfadeSlider:", "Command_setTransitionNumber:", "crossFadeNow:"};
  int position = -1;
  for (const AppCommand& c : commands) {
    int at = position + 1;
    while (at < 7 && (std::string(sel_getName(c.selector)) != kOrder[at] ||
                      (at < 4 && (c.receiver == AppCommand::CameraViewA) != (at < 2))))
      ++at;
    if (at == 7) std::abort();  // out of order, or an unknown message
    position = at;
    const bool title = at == 0 || at == 2;
    if (title && !dynamic_cast<NSString*>(c.argument.get())) std::abort();
    if (!title && at != 6 && !dynamic_cast<NSNumber*>(c.argument.get())) std::abort();
  }
  return 0;
}
