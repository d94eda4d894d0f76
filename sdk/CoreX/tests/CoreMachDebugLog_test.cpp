/*
 * Checks the debug log's report functions and macros by comparing the exact text that reaches a
 * destination. Messages sent to ASL are read back through ReportCapture, the echo on standard
 * error through CapturedOutput, and file output by reading the file once a child process has
 * written it. Prefix, file name and destination are settings that outlive a single call, so tests
 * that change them in this process put the defaults back, while the file tests change them in a
 * child. The rest covers the length limit, many threads logging at once, and turning a CFString
 * into a C string.
 */
#include <Testing/CapturedOutput.h>
#include <Testing/ForkedChild.h>
#include <Testing/ReadFile.h>
#include <Testing/ReportCapture.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CoreX/CoreMachDebugLog.h>
#include <asl/asl.h>

#include <syslog.h>

#include <cstdlib>
#include <set>
#include <thread>

namespace {

using Testing::CapturedOutput;
using Testing::ReportCapture;
using Testing::RunInChild;
using Testing::TemporaryFolder;
namespace fs = std::filesystem;

// Returns an error that the caller must release. A null description gives OSStatus -43 without
// user info, so CoreFoundation has to compose the text itself; otherwise the given text becomes
// the localized description of POSIX error 2.
CFErrorRef MakeError(const char* description) {
  if (!description) return CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -43, nullptr);
  CFStringRef text = CFStringCreateWithCString(nullptr, description, kCFStringEncodingUTF8);
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {text};
  // The type callbacks make the dictionary retain the text, and the error keeps the dictionary, so
  // both local references can be released before returning.
  CFDictionaryRef info = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  CFErrorRef error = CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, info);
  CFRelease(info);
  CFRelease(text);
  return error;
}

// With the default destination (ASL) each report is one debug message under the log prefix,
// facility "CoreMachDebugLog", its text followed by the newline of the "%s\n" format.
TEST(VerifyReports, EachFormWritesItsExactLine) {
  // Pairs a report call with the text it must produce; the name serves to label a failed check.
  struct Case {
    const char* name;
    std::function<void()> report;
    std::string line;
  };
  // Both errors have to live until the loop is done, because the lambdas refer to these variables
  // and run when report() is called.
  CFErrorRef described = MakeError("Disk is gone");
  CFErrorRef plain = MakeError(nullptr);
  // The code text is passed with its own leading space, which is why two spaces follow "FAILED:".
  // In the last case %s%n%d must come out unchanged, which shows that the text is handled as data
  // and not as a format.
  const Case cases[] = {
      {"VERIFY", [] { _CoreMachDebugVerifyBody("Open", "sdk/CoreX/a.cpp", 42, " code : fOk"); },
       "VERIFY FAILED:  code : fOk in sdk/CoreX/a.cpp:42 (Open)\n"},
      {"VERIFY from Cocoa code",
       [] { _CoreMachDebugVerifyBody("-[UFMIDIClient initWithClientName:]", "m.mm", 7, " code : client"); },
       "VERIFY FAILED:  code : client in m.mm:7 (-[UFMIDIClient initWithClientName:])\n"},
      // CoreServices cannot be loaded, so the status's name and comment are both empty.
      {"VERIFY_OSERR", [] { _CoreMachDebugVerifyOSerrBody(-43, "Find", "b.cpp", 9, " code : err"); },
       "VERIFY_OSERR FAILED: OSErr:-43 (/)  code : err in b.cpp:9 (Find)\n"},
      {"VERIFY_CFERROR null", [] { _CoreMachDebugVerifyCFErrorBody(nullptr, "Load", "c.cpp", 3, " code : ok"); },
       "VERIFY_CFERROR FAILED: ()  code : ok in c.cpp:3 (Load)\n"},
      {"VERIFY_CFERROR described",
       [&] { _CoreMachDebugVerifyCFErrorBody(described, "Load", "c.cpp", 4, " code : ok"); },
       "VERIFY_CFERROR FAILED: (Disk is gone)  code : ok in c.cpp:4 (Load)\n"},
      {"VERIFY_CFERROR domain and code", [&] { _CoreMachDebugVerifyCFErrorBody(plain, "Load", "c.cpp", 5, " code : ok"); },
       "VERIFY_CFERROR FAILED: (The operation couldn\u2019t be completed. (NSOSStatusErrorDomain error -43.))  code : "
       "ok in c.cpp:5 (Load)\n"},
      {"printf directives in the code text", [] { _CoreMachDebugVerifyBody("f", "d.cpp", 1, " code : %s%n%d"); },
       "VERIFY FAILED:  code : %s%n%d in d.cpp:1 (f)\n"},
  };
  for (const auto& c : cases) {
    // A fresh capture per case, so that the count of one below belongs to this report alone.
    ReportCapture observed;
    c.report();
    const auto messages = observed.messages();
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0].ident, "CoreMachDebugLog") << c.name;
    EXPECT_EQ(messages[0].facility, "CoreMachDebugLog") << c.name;
    EXPECT_EQ(messages[0].level, ASL_LEVEL_DEBUG) << c.name;
    EXPECT_EQ(messages[0].text, c.line) << c.name;  // one line break, the report's own
  }
  CFRelease(described);
  CFRelease(plain);
}

// The macros yield the value of the expression they wrap, so a condition can be checked in place.
// The quoted text keeps the spacing of the source: fOk=(1 + 1 == 3) is reported without spaces
// around the first equals sign.
TEST(VerifyReports, MacrosQuoteTheExpressionAsWrittenWithFunctionFileAndLine) {
  ReportCapture observed;
  bool fOk = true;
  // __LINE__ + 1 is the line directly below, so the macro call must stay there. A blank line or a
  // comment between the two would shift the reported number and fail the test. The same holds for
  // osLine and cfLine.
  const int line = __LINE__ + 1;
  const bool result = VERIFY(fOk=(1 + 1 == 3));
  EXPECT_FALSE(result);
  EXPECT_TRUE(VERIFY(2 > 1));  // a true condition writes nothing
  const int osLine = __LINE__ + 1;
  const SInt32 status = VERIFY_OSERR(SInt16(-50));
  EXPECT_EQ(status, -50);
  EXPECT_EQ(VERIFY_OSERR(0), 0);

  // The error is read after the expression has set it.
  CFErrorRef error = nullptr;
  auto fails = [&] {
    error = MakeError("set by the call");
    return false;
  };
  const int cfLine = __LINE__ + 1;
  EXPECT_FALSE(VERIFY_CFERROR(fails(), error));
  EXPECT_TRUE(VERIFY_CFERROR(true, error));
  CFRelease(error);

  // The reports give the path from sdk/ on, so moving this test means changing the string.
  // TestBody, the function name expected below, is the method into which gtest's TEST macro puts
  // the body.
  const std::string file = "sdk/CoreX/tests/CoreMachDebugLog_test.cpp";
  const auto messages = observed.messages();
  // Of the six macro calls three fail; those with 2 > 1, 0 and true add no message, the last one
  // even though error is set by then.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text,
            "VERIFY FAILED:  code : fOk=(1 + 1 == 3) in " + file + ":" + std::to_string(line) + " (TestBody)\n");
  EXPECT_EQ(messages[1].text, "VERIFY_OSERR FAILED: OSErr:-50 (/)  code : SInt16(-50) in " + file + ":" +
                                  std::to_string(osLine) + " (TestBody)\n");
  EXPECT_EQ(messages[2].text, "VERIFY_CFERROR FAILED: (set by the call)  code : fails() in " + file + ":" +
                                  std::to_string(cfLine) + " (TestBody)\n");
}

// The echo has the form prefix[pid]: [facility] text. The prefix follows
// g_CoreMachDebug_LogPrefix, while the facility stays CoreMachDebugLog.
TEST(LogDestinations, AslEchoesEachLineToStandardError) {
  g_CoreMachDebug_LogPrefix = "Lumivex";
  CapturedOutput err(2);
  CoreMachDebugLogString("100%s %n %d\n");
  _CoreMachDebugVerifyBody("f", "e.cpp", 2, " code : x");
  // Put back because the global outlives this test, and VerifyReports expects the default as the
  // ident of its messages.
  g_CoreMachDebug_LogPrefix = "CoreMachDebugLog";
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(err.Text(), "Lumivex[" + pid + "]: [CoreMachDebugLog] 100%s %n %d\n" +
                            "Lumivex[" + pid + "]: [CoreMachDebugLog] VERIFY FAILED:  code : x in e.cpp:2 (f)\n");
}

TEST(LogDestinations, SyslogGetsPrefixColonText) {
  // The C library echoes what syslog(3) receives when asked to; that shows the exact message.
  openlog("syslog-echo", LOG_PERROR, LOG_USER);
  g_CoreMachDebug_LogPrefix = "Lumivex";
  CoreMachDebugLogSetUseLogger(kCoreLogOutputSyslog);
  ReportCapture observed;
  CapturedOutput err(2);
  // This text has no newline and the next one brings its own, yet both must be echoed as exactly
  // one line.
  CoreMachDebugLogString("100%s %n %d");
  CoreMachDebugLog("%s=%d\n", "line", 2);
  // The echo is taken here, before the destination and the syslog options are set back.
  const std::string echoed = err.Text();
  CoreMachDebugLogSetUseLogger(kCoreLogOutputASL);
  g_CoreMachDebug_LogPrefix = "CoreMachDebugLog";
  // Opening again with option 0 takes LOG_PERROR off, so later syslog calls in this process are
  // not echoed.
  openlog(nullptr, 0, LOG_USER);
  EXPECT_EQ(echoed, "syslog-echo: Lumivex:100%s %n %d\nsyslog-echo: Lumivex:line=2\n");
  // While syslog is the destination, nothing may arrive at ASL as well.
  EXPECT_TRUE(observed.messages().empty());
}

// The file destinations run in child processes: the log file path is resolved once per process.
struct FileCase {
  const char* name;
  // Handed to CoreMachDebugLogSetUseLogger; it need not be a named constant, as the case with 3
  // shows.
  int output;
  // An empty name makes the log fall back to CoreConsole.log.
  const char* fileName;
  // Whether Library/Logs exists before the child starts. The log does not make this folder, so
  // false means that no file appears.
  bool makeLogsFolder;
  std::string expectedFile;  // relative to the Library folder; "" when nothing may be written
  std::string expectedStdout;
};

TEST(LogDestinations, FileAndStdoutWithATemporaryUserLibrary) {
  // The file holds the bare text, whereas standard output has "Lumivex:" in front of each line.
  const std::string lines = "first 100%s %n %d\nVERIFY FAILED:  code : x in f.cpp:3 (g)\n";
  const FileCase cases[] = {
      {"stdout and file", kCoreLogOutputStdoutAndFile, "Lumivex.log", true, "Logs/Lumivex.log",
       "Lumivex:first 100%s %n %d\nLumivex:VERIFY FAILED:  code : x in f.cpp:3 (g)\n"},
      {"file only", kCoreLogOutputFile, "Lumivex.log", true, "Logs/Lumivex.log", ""},
      {"any other value is the file", 3, "CILumivexInput.log", true, "Logs/CILumivexInput.log", ""},
      {"empty name", kCoreLogOutputFile, "", true, "Logs/CoreConsole.log", ""},
      {"missing Logs folder", kCoreLogOutputFile, "Lumivex.log", false, "", ""},
      {"missing Logs folder, stdout still written", kCoreLogOutputStdoutAndFile, "Lumivex.log", false, "",
       "Lumivex:first 100%s %n %d\nLumivex:VERIFY FAILED:  code : x in f.cpp:3 (g)\n"},
  };
  for (const auto& c : cases) {
    // A new folder per case, so that the entries counted below cannot stem from an earlier one.
    TemporaryFolder tmp;
    const fs::path library = tmp.path() / "Library";
    fs::create_directory(library);
    if (c.makeLogsFolder) fs::create_directory(library / "Logs");
    // The settings made in the child end with it, so the parent has nothing to restore.
    const auto child = RunInChild([&] {
      ::setenv("LUMIVEX_USER_LIBRARY", library.c_str(), 1);
      g_CoreMachDebug_LogPrefix = "Lumivex";
      g_CoreMachDebug_LogFileName = c.fileName;
      CoreMachDebugLogSetUseLogger(c.output);
      CoreMachDebugLogString("first 100%s %n %d\n");
      _CoreMachDebugVerifyBody("g", "f.cpp", 3, " code : x");
    });
    EXPECT_EQ(child.exitCode, 0) << c.name;
    EXPECT_EQ(child.out, c.expectedStdout) << c.name;
    // Unlike ASL, these destinations echo nothing to standard error.
    EXPECT_EQ(child.err, "") << c.name;
    std::vector<fs::path> written;
    // The iterator lists folders as well as files, so an untouched Library without Logs gives an
    // empty list.
    for (const auto& entry : fs::recursive_directory_iterator(library)) written.push_back(entry.path());
    if (c.expectedFile.empty()) {
      EXPECT_TRUE(written.empty()) << c.name << ": nothing written, nothing created";
    } else {
      EXPECT_EQ(Testing::ReadFile(library / c.expectedFile), lines) << c.name;
      EXPECT_EQ(written.size(), 2u) << c.name;  // the Logs folder and the one file
    }
  }
}

// A failed lookup of the log folder must not be remembered. The first line is lost because there
// is no folder; once Logs exists, the next line in the same process finds it and goes behind the
// text already in the file.
TEST(LogDestinations, FileIsAppendedAndResolvedAgainUntilTheFolderExists) {
  TemporaryFolder tmp;
  const fs::path library = tmp.path() / "Library";
  const auto child = RunInChild([&] {
    ::setenv("LUMIVEX_USER_LIBRARY", library.c_str(), 1);
    g_CoreMachDebug_LogFileName = "CoreMachDebugLog.log";
    CoreMachDebugLogSetUseLogger(kCoreLogOutputFile);
    // The exit code tells the parent which check failed: 10 if the log was ready without a folder,
    // 11 if it made Library itself, 12 if it was still not ready after the folder appeared.
    if (CoreMachDebugLogClassInitialize()) std::_Exit(10);  // no Library folder at all yet
    CoreMachDebugLogString("dropped\n");
    if (fs::exists(library)) std::_Exit(11);
    fs::create_directories(library / "Logs");
    // The unnamed stream is closed at the end of this statement, so "earlier" is in the file
    // before the log appends to it.
    std::ofstream(library / "Logs/CoreMachDebugLog.log") << "earlier\n";
    CoreMachDebugLogString("kept\n");
    if (!CoreMachDebugLogClassInitialize()) std::_Exit(12);
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(Testing::ReadFile(library / "Logs/CoreMachDebugLog.log"), "earlier\nkept\n");
}

TEST(LogDestinations, LongLinesAreCutAt24575Characters) {
  struct Case {
    size_t length, kept;
  };
  // The limit applies to the formatted text. 24575 characters just fit, 24576 lose one, and 100000
  // lose 75425.
  const Case cases[] = {{24574, 24574}, {24575, 24575}, {24576, 24575}, {100000, 24575}};
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    ReportCapture observed;
    {
      CapturedOutput err(2);  // keep the echo out of the test log
      CoreMachDebugLog("%s", text.c_str());
    }
    const auto messages = observed.messages();
    ASSERT_EQ(messages.size(), 1u);
    // The newline was not part of the text passed in and comes on top of the kept characters, so a
    // cut line still ends in a line break.
    EXPECT_EQ(messages[0].text, std::string(c.kept, 'x') + "\n") << c.length;
  }
  // In the file too; a finished text handed over as it is, is not formatted and not cut.
  TemporaryFolder tmp;
  fs::create_directories(tmp.path() / "Library/Logs");
  const std::string text(30000, 'y');
  RunInChild([&] {
    ::setenv("LUMIVEX_USER_LIBRARY", (tmp.path() / "Library").c_str(), 1);
    CoreMachDebugLogSetUseLogger(kCoreLogOutputFile);
    // With 30000 characters in front of it, the bar lies past the limit and is cut too. The file
    // then holds 24575 y, the separately written newline and the 30000 y of the uncut text.
    CoreMachDebugLog("%s|", text.c_str());
    CoreMachDebugLogString("\n");
    CoreMachDebugLogString(text.c_str());
  });
  EXPECT_EQ(Testing::ReadFile(tmp.path() / "Library/Logs/CoreConsole.log"), std::string(24575, 'y') + "\n" + text);
}

TEST(LoggerThreads, LinesFromManyThreadsStayWholeFromTheFirstUseOn) {
  constexpr int kThreads = 8, kLines = 100;
  ReportCapture observed;
  {
    CapturedOutput err(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        // Thread t pads with 100 + 37 * t copies of its own letter: 100 a for thread 0, 359 h for
        // thread 7. A line mixed from two threads would show by its letters or its length.
        const std::string padding(size_t(100 + 37 * t), char('a' + t));
        for (int i = 0; i < kLines; ++i) CoreMachDebugLog("thread %d line %d %s", t, i, padding.c_str());
      });
    // Joined inside the block, so that the writers are done before the capture of standard error
    // ends and the messages are read.
    for (auto& thread : threads) thread.join();
  }
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i)
      expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                      std::string(size_t(100 + 37 * t), char('a' + t)) + "\n");
  // The order between threads is open, so sets are compared. A set would hide duplicates, which is
  // why the raw count of 800 is checked too.
  std::set<std::string> seen;
  for (const auto& m : observed.messages()) seen.insert(m.text);
  EXPECT_EQ(observed.messages().size(), size_t(kThreads * kLines));
  EXPECT_EQ(seen, expected);
}

TEST(CFStringDebugCStringPtr, TextOfAStringForALogLine) {
  EXPECT_EQ(CFStringDebugCStringPtr(nullptr, kCFStringEncodingUTF8), nullptr);
  CFStringRef literal = CFSTR("constant");
  // For a constant string the result must be the very pointer that CoreFoundation gives, not a
  // copy.
  EXPECT_EQ(CFStringDebugCStringPtr(literal, kCFStringEncodingUTF8), CFStringGetCStringPtr(literal, kCFStringEncodingUTF8));
  CFStringRef made = CFStringCreateWithCString(nullptr, "\u00e9t\u00e9 100%", kCFStringEncodingUTF8);
  EXPECT_STREQ(CFStringDebugCStringPtr(made, kCFStringEncodingUTF8), "\u00e9t\u00e9 100%");
  // The same string gives other bytes per encoding: the accented letter is the single byte E9 in
  // Latin-1 but two bytes in UTF-8. A failed conversion gives an empty text, while a null string
  // gives null.
  EXPECT_STREQ(CFStringDebugCStringPtr(made, kCFStringEncodingISOLatin1), "\xe9t\xe9 100%");
  EXPECT_STREQ(CFStringDebugCStringPtr(made, kCFStringEncodingASCII), "");  // not convertible
  CFRelease(made);
}

TEST(CFStringDebugCStringPtr, EachThreadKeepsItsOwnText) {
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  // One counter per thread. A thread touches its own element alone, so no lock is needed, and the
  // counters are read after the joins.
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &mismatches] {
      const std::string expected = "thread " + std::to_string(t) + " " + std::string(size_t(10 + 50 * t), 'z');
      CFStringRef s = CFStringCreateWithCString(nullptr, expected.c_str(), kCFStringEncodingUTF8);
      for (int i = 0; i < 2000; ++i) {
        const char* text = CFStringDebugCStringPtr(s, kCFStringEncodingUTF8);
        // Yielding between fetching the pointer and comparing gives other threads the chance to
        // overwrite the text, which would show if the storage were shared.
        std::this_thread::yield();
        if (expected != text) ++mismatches[size_t(t)];
      }
      CFRelease(s);
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << t;
}

}  // namespace
