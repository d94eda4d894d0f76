/*
 * Checks in a forked child that building a CoreDebugBundleLogFileName puts the host bundle's
 * identifier into the global log name, cuts the result to its buffer and moves log output to ASL;
 * the child's exit status brings any failed expectation back to the parent.
 */
#include "SharedCameraTestSupport.h"

#include <ZORadaruzid/T_shmem_cam_device/CoreDebugBundleLogFileName.h>

#include <CoreX/CoreMachDebugLog.h>
#include <asl/asl_observer.h>

namespace {

TEST(CoreDebugBundleLogFileName, NamesTheLogAfterTheHostBundleAndSelectsASL) {
  const std::string longPrefix(1100, 'x');
  // The %s lies past the cut: 1100 characters come before it and 1023 are kept, so nothing of the
  // bundle identifier shows.
  const std::string longFormat = longPrefix + "%s";
  const struct {
    const char* name;
    const char* format;
    std::string expected;
  } cases[] = {
      {"the component's format", "Lumivex.VDIG.%s.log", "Lumivex.VDIG.com.q-u-o-r-v-e-l.Lumivex.SharedCameraTests.log"},
      {"cut to its buffer", longFormat.c_str(), longPrefix.substr(0, 1023)},
  };
  for (const auto& c : cases) {
    const int status = test::InFreshProcess([&] {
      g_CoreMachDebug_LogFileName = "Lumivex.VDIG.log";
      CoreMachDebugLogSetUseLogger(kCoreLogOutputFile);
      const CoreDebugBundleLogFileName name(c.format);
      EXPECT_EQ(std::string(name.Get()), c.expected);
      EXPECT_EQ(std::string(g_CoreMachDebug_LogFileName), c.expected);

      std::vector<std::string> lines;
      asl::SetObserver([&](const asl::Message& m) { lines.push_back(m.text); });
      CoreMachDebugLog("through ASL\n");
      asl::SetObserver(nullptr);
      EXPECT_EQ(lines, std::vector<std::string>{"through ASL\n"});
    });
    EXPECT_EQ(status, 0) << c.name;
  }
}

}  // namespace
