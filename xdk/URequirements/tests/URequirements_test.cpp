/*
 * Calls the report functions for real and compares what a capture object observed with literal
 * expectations. One test runs a table of calls and checks ident, facility, level and text; the
 * other probes the length limit of the two formatting functions. A capture has to exist before the
 * call it observes, and a new one for each case or length keeps the counts independent.
 */
#include <URequirements/RequiredLogString.h>
#include <asl/asl.h>
#include <asl/asl_observer.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kIdent = "xdk/URequirements/URequirements/RequiredLogString";

TEST(RequirementReports, EachFormWritesItsExactLine) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each spells out its
    // own arguments.
    void (*report)();
    const char* facility;
    // Compared whole, newline included: the two failure reports end in one, while the other forms
    // add nothing to the caller's text.
    const char* line;
  };
  const Case cases[] = {
      {"CFRequiredFailed", [] { CFRequiredFailed("Start", "xdk/a.cpp", 12, " code : client!=NULL"); }, "CFRequired",
       "REQUIREMENT FAILED:  code : client!=NULL in xdk/a.cpp:12 (Start)\n"},
      {"OSStatusRequiredFailed known",
       [] { OSStatusRequiredFailed(-43, "Open", "xdk/b.cpp", 7, " code : err=FSOpen()"); }, "OSStatusRequired",
       "REQUIRED_OSSTATUS(-43) fnfErr-'File not found' ( code : err=FSOpen()) in xdk/b.cpp:7 (Open)\n"},
      {"OSStatusRequiredFailed unknown", [] { OSStatusRequiredFailed(-10868, "f", "x.cpp", 1, " code : s"); },
       "OSStatusRequired", "REQUIRED_OSSTATUS(-10868) -'' ( code : s) in x.cpp:1 (f)\n"},
      {"requiredPrintf", [] { requiredPrintf("%d buffers", 3); }, "", "3 buffers"},
      {"requiredLogPrintf", [] { requiredLogPrintf("libUVideoFrameBuffer", "w=%d", 640); }, "libUVideoFrameBuffer",
       "w=640"},
      {"requiredLogString keeps directives", [] { requiredLogString("F", "100%s %n %d"); }, "F", "100%s %n %d"},
  };
  for (const auto& c : cases) {
    Testing::ReportCapture observed;
    c.report();
    // Must stay an ASSERT, since reading element 0 of an empty list is undefined.
    ASSERT_EQ(observed.messages().size(), 1u) << c.name;
    const asl::Message m = observed.messages()[0];
    EXPECT_EQ(m.ident, kIdent) << c.name;
    EXPECT_EQ(m.facility, c.facility) << c.name;
    EXPECT_EQ(m.level, ASL_LEVEL_DEBUG) << c.name;
    EXPECT_EQ(m.text, c.line) << c.name;
  }
}

TEST(RequirementReports, TextsPast4095CharactersAreDropped) {
  for (size_t length : {size_t(4094), size_t(4095), size_t(4096), size_t(6143), size_t(6144), size_t(10000)}) {
    const std::string text(length, 'x');
    {
      Testing::ReportCapture observed;
      requiredPrintf("%s", text.c_str());
      requiredLogPrintf("F", "%s", text.c_str());
      // One message from each of the two calls, or none: 4095 still gives 2, 4096 gives 0.
      const size_t expected = length <= 4095 ? 2 : 0;
      ASSERT_EQ(observed.messages().size(), expected) << length;
      for (const auto& m : observed.messages()) EXPECT_EQ(m.text, text);
    }
  }
  // The bound counts the formatted text, not the format.
  Testing::ReportCapture observed;
  // The field width pads "1" to 4095 characters, which is logged; the next call makes 4096 and is
  // dropped, leaving one message.
  requiredLogPrintf("F", "%4095d", 1);
  requiredLogPrintf("F", "%4096d", 1);
  ASSERT_EQ(observed.messages().size(), 1u);
  EXPECT_EQ(observed.messages()[0].text.size(), 4095u);
}

}  // namespace
