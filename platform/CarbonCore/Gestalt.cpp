/*
 * Answers the system version query, reading the override from the environment on each call and
 * storing the response only after that text has parsed.
 */
#include "Gestalt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "0x1085", "4229" or "10.8.5" (also "10.8") in Gestalt form; false for anything else.
bool ParseVersion(const char* text, SInt32* version) {
  unsigned major = 0, minor = 0, bugFix = 0;
  int used = 0;
  if (std::strchr(text, '.')) {
    // Each %n records how far the scan got, so "10.8." leaves used at 4, on the second dot, and
    // fails the end check.
    const int fields = std::sscanf(text, "%u.%u%n.%u%n", &major, &minor, &used, &bugFix, &used);
    // Minor and bug fix each get one hex digit, hence the limit of 15: 10.8.5 gives 0x1000 + 0x80
    // + 5 = 0x1085.
    if (fields < 2 || text[used] != '\0' || major != 10 || minor > 15 || bugFix > 15) return false;
    *version = SInt32(0x1000 + (minor << 4) + bugFix);
    return true;
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 0);
  if (end == text || *end != '\0' || value <= 0 || value > 0x7fffffff) return false;
  *version = SInt32(value);
  return true;
}

}  // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
  if (selector != gestaltSystemVersion) return gestaltUndefSelectorErr;
  if (!response) return paramErr;
  SInt32 version = kEmulatedSystemVersion;
  if (const char* text = std::getenv("LUMIVEX_SYSTEM_VERSION"); text && *text)
    if (!ParseVersion(text, &version)) return gestaltUndefSelectorErr;
  *response = version;
  return noErr;
}
