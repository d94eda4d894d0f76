/*
 * Sends messages through the client interface and compares two results: the record the observer
 * receives and the text echoed on descriptor 2. The captures are set up before the calls they
 * watch, and each covers only its own scope. The last test checks that a client's echo option does
 * not leak into plain syslog calls.
 */
#include <asl/asl.h>
#include <asl/asl_observer.h>

#include <Testing/CapturedOutput.h>
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Pid() { return std::to_string(::getpid()); }

TEST(ASL, EachMessageReachesTheObserverAndTheStderrEcho) {
  struct Case {
    const char* ident;
    const char* facility;
    uint32_t opts;
    const char* text;
    std::string record_ident, record_facility, echo;
  };
  const std::string pid = Pid();
  // The echo ends with a newline, added only when the text has none: "line\n\n" comes out
  // unchanged, while "no facility" gains one. The last case holds conversion characters that must
  // arrive as plain text, along with a null facility that becomes "user".
  const Case cases[] = {
      {"Lumivex", "CoreMachDebugLog", ASL_OPT_STDERR, "line\n\n", "Lumivex", "CoreMachDebugLog",
       "Lumivex[" + pid + "]: [CoreMachDebugLog] line\n\n"},
      {"Tool", "", ASL_OPT_STDERR, "no facility", "Tool", "", "Tool[" + pid + "]: no facility\n"},
      {"Quiet", "F", 0, "not echoed", "Quiet", "F", ""},
      {"Lumivex", nullptr, ASL_OPT_STDERR, "%d %s%n", "Lumivex", "user", "Lumivex[" + pid + "]: [user] %d %s%n\n"},
  };
  for (const auto& c : cases) {
    // Fresh captures for each case, so exactly one message is expected every time.
    Testing::ReportCapture observed;
    Testing::CapturedOutput err(2);
    aslclient client = asl_open(c.ident, c.facility, c.opts);
    EXPECT_EQ(asl_log(client, nullptr, ASL_LEVEL_DEBUG, "%s", c.text), 0);
    asl_close(client);
    EXPECT_EQ(err.Text(), c.echo) << c.text;
    ASSERT_EQ(observed.messages().size(), 1u);
    const asl::Message m = observed.messages()[0];
    EXPECT_EQ(m.ident, c.record_ident);
    EXPECT_EQ(m.facility, c.record_facility);
    EXPECT_EQ(m.level, ASL_LEVEL_DEBUG);
    EXPECT_EQ(m.text, c.text);
  }
}

TEST(ASL, FormatsArgumentsAndRefusesBadLevels) {
  Testing::ReportCapture observed;
  Testing::CapturedOutput err(2);
  aslclient client = asl_open("Fmt", "Fac", ASL_OPT_STDERR);
  EXPECT_EQ(asl_log(client, nullptr, ASL_LEVEL_ERR, "%d-%s", 42, "x"), 0);
  // 8 is one above ASL_LEVEL_DEBUG and -1 is one below ASL_LEVEL_EMERG. Both are refused before
  // the observer runs, so four calls leave two records.
  EXPECT_EQ(asl_log(client, nullptr, 8, "dropped"), -1);
  EXPECT_EQ(asl_log(client, nullptr, -1, "dropped"), -1);
  asl_close(client);
  EXPECT_EQ(asl_log(nullptr, nullptr, ASL_LEVEL_NOTICE, "default client"), 0);
  EXPECT_EQ(err.Text(), "Fmt[" + Pid() + "]: [Fac] 42-x\n");  // the default client does not echo
  ASSERT_EQ(observed.messages().size(), 2u);
  EXPECT_EQ(observed.messages()[0].level, ASL_LEVEL_ERR);
  EXPECT_EQ(observed.messages()[1].facility, "user");
  EXPECT_EQ(observed.messages()[1].ident, "");
}

TEST(ASL, LeavesPlainSyslogUnechoed) {
  aslclient client = asl_open("Echo", "F", ASL_OPT_STDERR);
  {
    Testing::CapturedOutput err(2);
    asl_log(client, nullptr, ASL_LEVEL_DEBUG, "once");
    // Shows that the echo was really on, without which the silence checked below would prove
    // nothing.
    EXPECT_FALSE(err.Text().empty());
  }
  asl_close(client);
  Testing::CapturedOutput err(2);
  syslog(LOG_DEBUG, "%s", "plain syslog line");
  EXPECT_EQ(err.Text(), "");
}

}  // namespace
