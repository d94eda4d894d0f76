#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A stand-in opener first in PATH that writes each argument it gets on a line of its own.
class NSWorkspaceOpenURL : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumivex-workspace-XXXXXX";
    mFolder = mkdtemp(pattern);
    mLog = mFolder + "/arguments";
    const std::string script = mFolder + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << mLog << ".part\nmv "
                          << mLog << ".part " << mLog << "\n";
    chmod(script.c_str(), 0700);
    mPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (mFolder + ":" + mPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", mPath.c_str(), 1);
    std::system(("rm -rf '" + mFolder + "'").c_str());
  }
  // What the opener was given, once it has run.
  std::string Arguments() {
    for (int i = 0; i < 500 && access(mLog.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(mLog);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string mFolder, mLog, mPath;
};

TEST_F(NSWorkspaceOpenURL, HandsTheAddressOverAsOneArgument) {
  // Shell syntax in an address stays text: the opener gets it whole and nothing else runs.
  const std::string address = "https://example.invalid/p?a=1&b=$(touch%20" + mFolder + "/ran);x";
  CFStringRef text = CFStringCreateWithCString(nullptr, address.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithString(nullptr, text, nullptr);
  CFRelease(text);
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(NSWorkspace::sharedWorkspace()->openURL(url));
  CFRelease(url);
  EXPECT_EQ(Arguments(), address + "\n");
  EXPECT_NE(access((mFolder + "/ran").c_str(), F_OK), 0);
}

TEST_F(NSWorkspaceOpenURL, RefusesWhatIsNotAnAbsoluteAddress) {
  CFURLRef relative = CFURLCreateWithString(nullptr, CFSTR("--help"), nullptr);
  EXPECT_FALSE(NSWorkspace::sharedWorkspace()->openURL(relative));
  if (relative) CFRelease(relative);
  EXPECT_FALSE(NSWorkspace::sharedWorkspace()->openURL(nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(access(mLog.c_str(), F_OK), 0);
}

}  // namespace
