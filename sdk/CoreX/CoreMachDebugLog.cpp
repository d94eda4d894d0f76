#include "CoreMachDebugLog.h"

#include "CFBaseDLL.h"
#include "Core_FSRef_inl.h"

#include <CarbonCore/Folders.h>
#include <asl/asl.h>

#include <syslog.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

const char* g_CoreMachDebug_LogPrefix = "CoreMachDebugLog";
const char* g_CoreMachDebug_LogFileName = "";

namespace {

constexpr size_t kBufferSize = 24576;
constexpr size_t kPathSize = 1024;
constexpr const char* kDefaultLogFileName = "CoreConsole.log";

std::atomic<int> sLogOutput{kCoreLogOutputASL};

// The one format buffer of the process and the lock that guards it and the file destination's
// state below. Made once, on first use, whichever thread logs first; kept until the process exits.
struct SharedBuffer {
  std::mutex mutex;
  char text[kBufferSize];
};

SharedBuffer& Shared() {
  static SharedBuffer* shared = new SharedBuffer;
  return *shared;
}

FSRef sUserLogsFolder{};
char sUserLogsPath[kPathSize];
char sCoreDebugLogFileName[kPathSize];
bool fClassInitialized = false;

// A line requested while this thread is already inside the logger (a report raised while the log
// file path is resolved) is dropped, so the logger never enters itself.
thread_local bool tInsideLogger = false;

class InsideLogger {
public:
  InsideLogger() { tInsideLogger = true; }
  ~InsideLogger() { tInsideLogger = false; }
};

const char* Prefix() { return g_CoreMachDebug_LogPrefix ? g_CoreMachDebug_LogPrefix : ""; }

// With the lock held.
bool ResolveLogFilePath() {
  if (sCoreDebugLogFileName[0] && bool_FSRef_IsValid(sUserLogsFolder)) return true;
  sCoreDebugLogFileName[0] = '\0';
  const FSVolumeRefNum domain = kUserDomain;
  if (VERIFY_OSERR(FSFindFolder(domain, kLogsFolderType, kDontCreateFolder, &sUserLogsFolder)) != noErr) return false;

  sUserLogsPath[0] = '\0';
  bool fOk;
  VERIFY(fOk=bool_FSRef_GetUnixPath(sUserLogsFolder, sUserLogsPath));
  if (!fOk) return false;

  const char* name = g_CoreMachDebug_LogFileName && *g_CoreMachDebug_LogFileName ? g_CoreMachDebug_LogFileName
                                                                                  : kDefaultLogFileName;
  // A path that does not fit is refused rather than cut, which would name another file.
  const int length = std::snprintf(sCoreDebugLogFileName, sizeof sCoreDebugLogFileName, "%s/%s", sUserLogsPath, name);
  if (length < 0 || size_t(length) >= sizeof sCoreDebugLogFileName) {
    sCoreDebugLogFileName[0] = '\0';
    return false;
  }
  return true;
}

void WriteToFile(const char* text) {
  if (!fClassInitialized) fClassInitialized = ResolveLogFilePath();
  if (!fClassInitialized) return;
  FILE* file = std::fopen(sCoreDebugLogFileName, "ae");  // never created when the Logs folder is missing
  if (!file) return;
  std::fseek(file, 0, SEEK_END);
  std::fwrite(text, 1, std::strlen(text), file);
  std::fclose(file);
}

bool EndsWithLineBreak(const char* text) {
  const size_t length = std::strlen(text);
  return length > 0 && text[length - 1] == '\n';
}

// With the lock held. The system logs end a line with one break: the caller's, or one added.
void WriteLine(const char* text) {
  const char* end = EndsWithLineBreak(text) ? "" : "\n";
  switch (sLogOutput.load(std::memory_order_relaxed)) {
    case kCoreLogOutputASL: {
      aslclient client = asl_open(Prefix(), "CoreMachDebugLog", ASL_OPT_STDERR);
      asl_log(client, nullptr, ASL_LEVEL_DEBUG, "%s%s", text, end);
      asl_close(client);
      break;
    }
    case kCoreLogOutputSyslog:
      syslog(LOG_DEBUG, "%s:%s%s", Prefix(), text, end);
      break;
    case kCoreLogOutputStdoutAndFile:
      std::fprintf(stdout, "%s:%s", Prefix(), text);
      std::fflush(stdout);
      WriteToFile(text);
      break;
    default:
      WriteToFile(text);
      break;
  }
}

// The status texts of the CoreServices framework, looked up by name; "" when the framework or the
// function is missing or the text is null. The framework is loaded on the first report and kept.
void StatusTexts(SInt32 status, const char** name, const char** comment) {
  static std::mutex sFrameworkMutex;  // the framework object is shared by every thread that reports
  thread_local bool tLoading = false;  // a report raised while loading gets no texts
  *name = *comment = "";
  if (tLoading) return;
  using StatusTextFunction = const char* (*)(OSStatus);
  StatusTextFunction nameOf = nullptr, commentOf = nullptr;
  {
    std::lock_guard lock(sFrameworkMutex);
    tLoading = true;
    CFFrameworkDLL& sCoreServices = CoreServicesFramework::Shared();
    if (!sCoreServices.IsLoaded()) sCoreServices.LoadSystemFramework();
    nameOf = reinterpret_cast<StatusTextFunction>(
        sCoreServices.GetFunctionPointerForName(CFSTR("GetMacOSStatusErrorString")));
    commentOf = reinterpret_cast<StatusTextFunction>(
        sCoreServices.GetFunctionPointerForName(CFSTR("GetMacOSStatusCommentString")));
    tLoading = false;
  }
  if (const char* text = nameOf ? nameOf(status) : nullptr) *name = text;
  if (const char* text = commentOf ? commentOf(status) : nullptr) *comment = text;
}

}  // namespace

void CoreMachDebugLogSetUseLogger(int output) { sLogOutput.store(output, std::memory_order_relaxed); }

void CoreMachDebugLog(const char* format, ...) {
  if (tInsideLogger || !format) return;
  InsideLogger inside;
  SharedBuffer& shared = Shared();
  std::lock_guard lock(shared.mutex);
  va_list args;
  va_start(args, format);
  std::vsnprintf(shared.text, sizeof shared.text, format, args);  // a longer line is cut
  va_end(args);
  WriteLine(shared.text);
}

void CoreMachDebugLogString(const char* text) {
  if (tInsideLogger || !text) return;
  InsideLogger inside;
  std::lock_guard lock(Shared().mutex);
  WriteLine(text);
}

bool CoreMachDebugLogClassInitialize() {
  if (tInsideLogger) return false;
  InsideLogger inside;
  std::lock_guard lock(Shared().mutex);
  return ResolveLogFilePath();
}

void _CoreMachDebugVerifyBody(const char* function, const char* file, SInt32 line, const char* code) {
  CoreMachDebugLog("VERIFY FAILED: %s in %s:%d (%s)\n", code, file, line, function);
}

void _CoreMachDebugVerifyOSerrBody(SInt32 status, const char* function, const char* file, SInt32 line,
                                   const char* code) {
  const char* name;
  const char* comment;
  StatusTexts(status, &name, &comment);
  CoreMachDebugLog("VERIFY_OSERR FAILED: OSErr:%d (%s/%s) %s in %s:%d (%s)\n", status, name, comment, code, file,
                   line, function);
}

void _CoreMachDebugVerifyCFErrorBody(CFErrorRef error, const char* function, const char* file, SInt32 line,
                                     const char* code) {
  CFStringRef description = error ? CFErrorCopyDescription(error) : nullptr;
  const char* text = description ? CFStringDebugCStringPtr(description, kCFStringEncodingUTF8) : "";
  CoreMachDebugLog("VERIFY_CFERROR FAILED: (%s) %s in %s:%d (%s)\n", text ? text : "", code, file, line, function);
  if (description) CFRelease(description);
}

const char* CFStringDebugCStringPtr(CFStringRef string, CFStringEncoding encoding) {
  if (!string) return nullptr;
  if (const char* own = CFStringGetCStringPtr(string, encoding)) return own;
  // One text per thread: callers on other threads never overwrite it while it is read.
  thread_local std::string tText;
  std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), encoding)) + 1);
  tText = CFStringGetCString(string, buffer.data(), CFIndex(buffer.size()), encoding) ? buffer.data() : "";
  return tText.c_str();
}
