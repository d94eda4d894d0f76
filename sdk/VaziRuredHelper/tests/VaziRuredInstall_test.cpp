// Installing, updating and removing each payload through the pane and the real helper process, into Library
// roots moved into a temporary folder; and the requests the helper refuses.
#include "InstallFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <CoreFoundation/CoreFoundation.h>

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <random>
#include <regex>
#include <thread>

using namespace InstallTesting;

namespace {

struct PayloadCase {
  const char* name;
  const char* folder;  // below the Library root
  const char* sourceSummary;
};

const PayloadCase kPayloads[] = {
    {"Lumivex.VDIG.component", "Local/QuickTime", "Lumivex.VDIG 2.0.8"},
    {"Lumivex64.component", "Local/QuickTime", "Lumivex64 1.2"},
    {"Panecatch.VDIG.component", "Local/QuickTime", "Panecatch.VDIG 2.0"},
    {"CILumivexInput.plugin", "Local/Graphics/Image Units", "CILumivexInput 1.0"},
    {"Lumivex.CMIO", "Local/CoreMediaIO/Plug-Ins/DAL", nullptr},  // no version in its Info.plist
};

std::string Line(const std::string& output, const std::string& prefix) {
  size_t at = output.find(prefix);
  if (at == std::string::npos) return {};
  return output.substr(at, output.find('\n', at) - at);
}

int Ticks(const std::string& output) {
  std::smatch match;
  std::regex ticks("ticks while waiting: ([0-9]+)");
  return std::regex_search(output, match, ticks) ? std::stoi(match[1]) : -1;
}

// A file root cannot change or remove while its immutable flag is set; the flag is cleared again at the end.
class ImmutableFile {
public:
  explicit ImmutableFile(const fs::path& path) : mPath(path) {}
  ~ImmutableFile() {
    if (mSet) Flag(false);
  }
  bool set() { return mSet = Flag(true); }

private:
  bool Flag(bool on) {
    const int fd = open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }
  fs::path mPath;
  bool mSet = false;
};

}  // namespace

// Each payload: not installed, installed by the helper (a copy, mode 755, owner root and the administrators'
// group) while the pane's main thread keeps running, then removed.
TEST(PlugInInstall, EachPayloadInstallsAndRemovesThroughTheHelper) {
  if (geteuid() != 0) GTEST_SKIP() << "the helper's owner step needs root (no elevation in tests)";
  Fixture fixture;
  for (const PayloadCase& payload : kPayloads) {
    SCOPED_TRACE(payload.name);
    fs::path destination = fixture.root() / payload.folder / payload.name;

    Result install = fixture.Pane({"install", payload.name});
    EXPECT_EQ(install.status, 0) << install.output;
    EXPECT_NE(Line(install.output, "before: ").find("system: NOT INSTALLED | installed: 0"), std::string::npos)
        << install.output;
    EXPECT_NE(install.output.find("action returned, helper running: 1"), std::string::npos) << install.output;
    EXPECT_GT(Ticks(install.output), 20) << "the main thread stood still while the helper ran";
    std::string after = Line(install.output, "after: ");
    EXPECT_NE(after.find("installed: 1"), std::string::npos) << after;
    EXPECT_NE(after.find("at: " + destination.string()), std::string::npos) << after;
    if (payload.sourceSummary) {
      EXPECT_NE(after.find(std::string("source: ") + payload.sourceSummary), std::string::npos) << after;
      EXPECT_NE(after.find(std::string("system: ") + payload.sourceSummary + " (IS UP TO DATE) | installed: 1 | up to date: 1"),
                std::string::npos)
          << after;
    }

    fs::path source = fs::exists(fixture.app() / "Contents/Resources" / payload.name)
                          ? fixture.app() / "Contents/Resources" / payload.name
                          : fixture.app() / "Contents/PlugIns" / payload.name;
    EXPECT_EQ(ReadFile(destination / "Contents/Info.plist"), ReadFile(source / "Contents/Info.plist"));
    struct stat status;
    ASSERT_EQ(stat((destination / "Contents/Info.plist").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_EQ(status.st_uid, 0u);
    if (group* admins = getgrnam("sudo")) {
      EXPECT_EQ(status.st_gid, admins->gr_gid);
    }

    Result remove = fixture.Pane({"remove", payload.name});
    EXPECT_EQ(remove.status, 0) << remove.output;
    EXPECT_NE(Line(remove.output, "after: ").find("system: NOT INSTALLED | installed: 0"), std::string::npos)
        << remove.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination)));
  }
  Result state = fixture.Pane({"state"});
  EXPECT_EQ(std::count(state.output.begin(), state.output.end(), '\n'), 5) << state.output;
}

// Up to date means the same identifier and the same version text. An out-of-date payload is not installed
// over: it is removed, then installed again.
TEST(PlugInInstall, UpdateFollowsTheVersionText) {
  if (geteuid() != 0) GTEST_SKIP() << "the helper's owner step needs root (no elevation in tests)";
  Fixture fixture;
  fs::path source = fixture.app() / "Contents/PlugIns/Lumivex64.component";
  ASSERT_EQ(fixture.Pane({"install", "Lumivex64.component"}).status, 0);

  MakeBundle(source, "com.q-u-o-r-v-e-l.Lumivex64", "1.2.0");
  Result stale = fixture.Pane({"install", "Lumivex64.component"});
  EXPECT_EQ(stale.status, 10) << "an installed payload is not installed over: " << stale.output;
  EXPECT_NE(Line(stale.output, "before: ").find("system: Lumivex64 1.2 (NEEDS UPDATING) | installed: 1 | up to date: 0"),
            std::string::npos)
      << stale.output;
  EXPECT_NE(stale.output.find("bundlePayload(Lumivex64.component) sourceVersion:1.2.0 systemVersion:1.2"),
            std::string::npos)
      << stale.output;

  ASSERT_EQ(fixture.Pane({"remove", "Lumivex64.component"}).status, 0);
  Result update = fixture.Pane({"install", "Lumivex64.component"});
  EXPECT_EQ(update.status, 0) << update.output;
  EXPECT_NE(Line(update.output, "after: ").find("system: Lumivex64 1.2.0 (IS UP TO DATE)"), std::string::npos)
      << update.output;

  // Another identifier: out of date, without a version line.
  MakeBundle(source, "com.example.Other", "1.2.0");
  Result other = fixture.Pane({"state"});
  EXPECT_NE(other.output.find("Lumivex64.component | source: Lumivex64 1.2.0 | system: Lumivex64 1.2.0 (NEEDS UPDATING)"),
            std::string::npos)
      << other.output;
  EXPECT_EQ(other.output.find("sourceVersion:"), std::string::npos) << other.output;
}

// A payload in both the resources and the plug-ins folder comes from the resources.
TEST(PlugInInstall, ResourcesComeBeforePlugIns) {
  Fixture fixture;
  MakeBundle(fixture.app() / "Contents/Resources/Lumivex64.component", "com.q-u-o-r-v-e-l.Lumivex64", "9.9");
  Result state = fixture.Pane({"state"});
  EXPECT_NE(state.output.find("Lumivex64.component | source: Lumivex64 9.9 |"), std::string::npos) << state.output;
}

// The pane reports what the helper's status says: a failed step is a failure, and a missing helper starts
// nothing.
TEST(PlugInInstall, FailuresReachThePane) {
  Fixture fixture;
  WriteFile(fixture.local() / "QuickTime", "a file where the folder should be\n");
  Result failed = fixture.Pane({"install", "Lumivex.VDIG.component"});
  EXPECT_EQ(failed.status, 11) << failed.output;
  EXPECT_NE(failed.output.find("outcome: failed"), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("the install helper failed with status 3"), std::string::npos) << failed.output;

  Result missing = fixture.Pane({"--helper", "NoSuchHelper", "install", "CILumivexInput.plugin"});
  EXPECT_EQ(missing.status, 10) << missing.output;
  EXPECT_NE(missing.output.find("the install helper errorNoToolPath is missing from the application"),
            std::string::npos)
      << missing.output;
  EXPECT_FALSE(fs::exists(fixture.local() / "Graphics/Image Units/CILumivexInput.plugin"));

}

// Every step of the privileged run that fails ends it with status 3 and the steps after it are not taken. The
// mode and removal steps are made to fail by an immutable file (root cannot change or remove it).
TEST(PlugInInstall, EveryFailedStepEndsTheRunWithStatus3) {
  if (geteuid() != 0) GTEST_SKIP() << "the privileged run needs root (no elevation in tests)";
  struct Case {
    const char* step;
    const char* command;
    const char* payload;
    const char* location;
    const char* folder;  // the destination's folder below the Library roots
    bool immutable;      // an immutable file in the destination, else a file where the destination goes
    const char* failure;
  } cases[] = {
      {"copy", "install", "Lumivex.CMIO", "Library.CoreMediaIO", "Local/CoreMediaIO/Plug-Ins/DAL", false,
       "failed: could not open the folder Lumivex.CMIO"},
      {"mode", "install", "Lumivex.VDIG.component", "Library.QuickTime", "Local/QuickTime", true,
       "failed: could not set the mode of Lumivex.VDIG.component/Pinned"},
      {"removal", "delete", "Lumivex64.component", "Library.QuickTime", "Local/QuickTime", true,
       "failed: could not remove Lumivex64.component/Pinned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Fixture fixture;
    fs::path destination = fixture.root() / c.folder / c.payload;
    fs::path pinned = c.immutable ? destination / "Pinned" : destination;
    WriteFile(pinned, "in the way\n");
    std::optional<ImmutableFile> immutable;
    if (c.immutable) {
      immutable.emplace(pinned);
      if (!immutable->set()) {
        std::printf("skipped the %s step: this file system has no immutable files\n", c.step);
        continue;
      }
    }
    const fs::path source = fixture.app() / "Contents/PlugIns" / c.payload;
    Result result = fixture.Helper({fixture.helper().string(), c.command, c.location, source.string()});
    EXPECT_EQ(result.status, 3) << result.output;
    EXPECT_NE(result.output.find(c.failure), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("setting owner"), std::string::npos) << "a step after the failed one: " << result.output;
    EXPECT_EQ(ReadFile(pinned), "in the way\n");
  }
}

// Requests the helper refuses, unprivileged or privileged form, with a reason and nothing touched.
TEST(PlugInInstall, HostileRequestsAreRefused) {
  Fixture fixture;
  fs::path app = fixture.app();
  std::string tool = fixture.helper().string();
  std::string plugIns = (app / "Contents/PlugIns").string();
  // Something outside the bundle that a request might reach.
  fs::path victim = fixture.root() / "Victim";
  MakeBundle(victim / "Panecatch.VDIG.component", "com.example.victim", "1.0");
  MakeBundle(victim / "Lumivex.VDIG.component", "com.example.victim", "1.0");
  // A payload name that links out of the bundle, and an installed entry that is a link.
  fs::remove_all(app / "Contents/Resources/Panecatch.VDIG.component");
  fs::create_directory_symlink(victim / "Panecatch.VDIG.component", app / "Contents/Resources/Panecatch.VDIG.component");
  fs::create_directories(fixture.local() / "QuickTime");
  fs::create_directory_symlink(victim, fixture.local() / "QuickTime/Lumivex64.component");
  fs::remove_all(app / "Contents/PlugIns/CILumivexInput.plugin");  // a listed payload the build did not make
  MakeBundle(app / "Contents/PlugIns/Unknown.component", "com.example.unknown", "1.0");

  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{tool, "install", "Library.QuickTime", plugIns + "/../PlugIns/Lumivex.VDIG.component"}, "a \"..\" component"},
      {{tool, "delete", "Library.QuickTime", plugIns + "/.."}, "a \"..\" component"},
      {{tool, "delete", "Library.QuickTime", plugIns + "/"}, "names no file"},
      {{tool, "delete", "Library.QuickTime", "Lumivex.VDIG.component"}, "not absolute"},
      {{tool, "install", "Library.QuickTime", plugIns + "/Unknown.component"}, "is not a payload of the application"},
      {{tool, "delete", "Library.QuickTime", "/etc/passwd"}, "is not a payload of the application"},
      {{tool, "install", "System.Library.KEXT", plugIns + "/Lumivex.VDIG.component"}, "is installed in Library.QuickTime"},
      {{tool, "install", "Library.Elsewhere", plugIns + "/Lumivex.VDIG.component"}, "unknown location"},
      {{tool, "install", "Library.CoreImage", plugIns + "/CILumivexInput.plugin"}, "missing from the application"},
      {{tool, "delete", "Library.QuickTime", (victim / "Lumivex.VDIG.component").string()}, "is not the application's"},
      {{tool, "install", "Library.QuickTime", (app / "Contents/Resources/Panecatch.VDIG.component").string()},
       "outside the application bundle"},
      {{tool, "delete", "Library.QuickTime", plugIns + "/Lumivex64.component"}, "is a symbolic link"},
      {{tool, "install", "Library.QuickTime", plugIns + "/Lumivex64.component"}, "is a symbolic link"},
      {{"/bin/true", "install", "Library.QuickTime", plugIns + "/Lumivex.VDIG.component"}, "is not this tool"},
      {{tool, "--no-repair", "install", "Library.QuickTime", plugIns + "/Lumivex.VDIG.component"},
       "not started by this tool"},
      {{tool, "--self-repair", "delete", "Library.QuickTime", plugIns + "/../../Contents/PlugIns/Lumivex.VDIG.component"},
       "a \"..\" component"},
  };
  auto before = Snapshot(fixture.root());
  for (const Case& request : cases) {
    SCOPED_TRACE(request.arguments[1] + " " + request.arguments[2] + " " + request.arguments.back());
    Result result = fixture.Helper(request.arguments);
    EXPECT_EQ(result.status, 2) << result.output;
    std::string refused = Line(result.output, "LumivexInstallHelper refused: ");
    EXPECT_NE(refused.find(request.reason), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("called AEWP"), std::string::npos) << "asked for rights: " << result.output;
  }
  EXPECT_EQ(Snapshot(fixture.root()), before);
}

// Argument lists the application never sends: only the start, "(argc > ARGUMENT_COUNT)" and "exiting".
TEST(PlugInInstall, ShortArgumentListsDoNothing) {
  Fixture fixture;
  std::string tool = fixture.helper().string();
  auto before = Snapshot(fixture.root());
  for (std::vector<std::string> arguments : {std::vector<std::string>{tool, "install"},
                                              std::vector<std::string>{tool, "install", "Library.QuickTime"}}) {
    Result result = fixture.Helper(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("LumivexInstallHelper started BUILD "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("LumivexInstallHelper (argc > ARGUMENT_COUNT)"), std::string::npos);
    EXPECT_NE(result.output.find("LumivexInstallHelper exiting"), std::string::npos);
    EXPECT_EQ(result.output.find("executing"), std::string::npos) << result.output;
  }
  // An unknown command ("INSTALL") is no request: nothing done, status 0.
  Result upper = fixture.Helper(
      {tool, "INSTALL", "Library.QuickTime", (fixture.app() / "Contents/PlugIns/Lumivex.VDIG.component").string()});
  EXPECT_EQ(upper.status, 0) << upper.output;
  EXPECT_EQ(Snapshot(fixture.root()), before);
}

// Deleting what is not installed changes nothing and says so.
TEST(PlugInInstall, DeletingWhatIsNotInstalled) {
  Fixture fixture;
  std::string tool = fixture.helper().string();
  Result result = fixture.Helper(
      {tool, "delete", "Library.QuickTime", (fixture.app() / "Contents/PlugIns/Lumivex.VDIG.component").string()});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("LumivexInstallHelper done with delete: ?"), std::string::npos) << result.output;
}

namespace {

constexpr uid_t kNobody = 65534;

// Gives a tree to another user, so that the helper can run as that user on it.
void GiveTree(const fs::path& root, uid_t user) {
  ASSERT_EQ(lchown(root.c_str(), user, user), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
}

// Every entry below a folder that is a link, or a file holding `text`.
std::vector<std::string> LinksAndFilesHolding(const fs::path& folder, const std::string& text) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_symlink()) found.push_back("link " + it->path().string());
    else if (it->is_regular_file() && ReadFile(it->path()).find(text) != std::string::npos)
      found.push_back("file " + it->path().string());
  }
  return found;
}

}  // namespace

// While the helper installs, a thread swaps a link to a folder outside the application in and out of the bundle,
// in place of the plug-ins folder or of the payload itself. Whatever the helper checked, no file from outside
// the bundle is ever installed, and no link is. Run as root in the form the application starts, and in the
// privileged form as a user who is not root.
TEST(PlugInInstall, ALinkSwappedDuringAnInstallNeverInstallsAFileFromOutside) {
  struct Mode {
    const char* name;
    bool applicationForm;  // (tool, tool, command, location, source), else the privileged form
    bool asNobody;
  };
  std::vector<Mode> modes;
  const bool root = geteuid() == 0;
  if (root) modes.push_back({"as root, started as the application starts it", true, false});
  modes.push_back({root ? "privileged form run by nobody" : "privileged form run by this user", false, root});
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    if (mode.asNobody && !fs::exists("/usr/bin/setpriv")) {
      std::printf("skipped %s: no setpriv\n", mode.name);
      continue;
    }
    Fixture fixture;
    const fs::path plugIns = fixture.app() / "Contents/PlugIns";
    const fs::path secret = fixture.root() / "Secret";
    MakeBundle(secret / "Lumivex64.component", "com.q-u-o-r-v-e-l.Lumivex64", "SECRET");
    fs::permissions(secret / "Lumivex64.component/Contents/MacOS/Lumivex64", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(secret, fs::perms::owner_all);
    if (mode.asNobody) GiveTree(fixture.root(), kNobody);
    const std::string tool = fixture.helper().string();
    const std::string source = (plugIns / "Lumivex64.component").string();
    std::vector<std::string> arguments = mode.applicationForm
                                             ? std::vector<std::string>{tool, "install", "Library.QuickTime", source}
                                             : std::vector<std::string>{tool, "--self-repair", "install",
                                                                        "Library.QuickTime", source};

    std::atomic<bool> stop{false};
    // Each state lasts up to a few milliseconds, so that checks and copies meet both.
    std::thread swapper([&] {
      std::minstd_rand random(7);
      auto linger = [&] { std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000)); };
      for (unsigned i = 0; !stop; ++i) {
        const fs::path place = i % 2 ? plugIns / "Lumivex64.component" : plugIns;
        const fs::path outside = i % 2 ? secret / "Lumivex64.component" : secret;
        const std::string aside = place.string() + ".aside";
        linger();
        if (::rename(place.c_str(), aside.c_str()) != 0) continue;
        ::symlink(outside.c_str(), place.c_str());
        linger();
        ::unlink(place.c_str());
        ::rename(aside.c_str(), place.c_str());
      }
    });
    std::map<int, int> statuses;
    const fs::path destination = fixture.local() / "QuickTime/Lumivex64.component";
    for (int attempt = 0; attempt < 30; ++attempt) {
      Result result = mode.asNobody
                          ? InstallTesting::Run("/usr/bin/setpriv", [&] {
                              std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                                           tool};
                              all.insert(all.end(), arguments.begin(), arguments.end());
                              return all;
                            }())
                          : fixture.Helper(arguments);
      ++statuses[result.status];
      // Done (0), refused (2), or for a user who is not root copied but not given to root (3).
      EXPECT_TRUE(result.status == 0 || result.status == 2 || result.status == 3) << result.output;
      EXPECT_EQ(LinksAndFilesHolding(destination, "SECRET"), std::vector<std::string>{}) << result.output;
      std::error_code ignored;
      fs::remove_all(destination, ignored);
    }
    stop = true;
    swapper.join();
    std::printf("%s: exit statuses", mode.name);
    for (auto [status, count] : statuses) std::printf(" %d x%d", status, count);
    std::printf("\n");
  }
}

// A location folder that is a link, or one above it that is, or one that others may write, is refused for
// install and delete, in the form the application starts and in the privileged form; nothing there is touched.
TEST(PlugInInstall, LinkedOrOpenLocationFoldersAreRefused) {
  struct Case {
    const char* name;
    const char* payload;  // in the bundle's PlugIns
    const char* location;
    const char* linked;   // below the local Library: a link to the folder Elsewhere
    const char* open;     // below the local Library: a folder that anyone may write
    const char* reason;
  } cases[] = {
      {"a linked location folder", "Lumivex.VDIG.component", "Library.QuickTime", "QuickTime", nullptr,
       "/Local/QuickTime is a symbolic link"},
      {"a linked folder above the location", "Lumivex.CMIO", "Library.CoreMediaIO", "CoreMediaIO", nullptr,
       "/Local/CoreMediaIO is a symbolic link"},
      {"a folder others may write", "CILumivexInput.plugin", "Library.CoreImage", nullptr, "Graphics",
       "/Local/Graphics may be written by others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture;
    const fs::path elsewhere = fixture.root() / "Elsewhere";
    for (const char* inside : {"", "Plug-Ins/DAL"}) MakeBundle(elsewhere / inside / c.payload, "com.example.elsewhere", "1.0");
    fs::create_directories(fixture.local());
    if (c.linked) fs::create_directory_symlink(elsewhere, fixture.local() / c.linked);
    if (c.open) {
      fs::create_directories(fixture.local() / c.open / "Image Units");
      fs::permissions(fixture.local() / c.open, fs::perms::all);
    }
    const std::string tool = fixture.helper().string();
    const std::string source = (fixture.app() / "Contents/PlugIns" / c.payload).string();
    auto before = Snapshot(fixture.root());
    for (const char* command : {"install", "delete"}) {
      for (bool privilegedForm : {false, true}) {
        SCOPED_TRACE(std::string(command) + (privilegedForm ? ", privileged form" : ", application form"));
        std::vector<std::string> arguments{tool, command, c.location, source};
        if (privilegedForm) arguments.insert(arguments.begin() + 1, "--self-repair");
        Result result = fixture.Helper(arguments);
        EXPECT_EQ(result.status, 2) << result.output;
        EXPECT_NE(Line(result.output, "LumivexInstallHelper refused: ").find(c.reason), std::string::npos)
            << result.output;
        EXPECT_EQ(Snapshot(fixture.root()), before);
      }
    }
  }
}

// A newline or another control character in a request is written as an escape: it cannot start a log line.
TEST(PlugInInstall, RequestsCannotForgeLogLines) {
  Fixture fixture;
  const std::string forged = "LumivexInstallHelper done with install: all fine";
  const std::string source = (fixture.app() / "Contents/PlugIns/Lumivex64.component").string() + "\n" + forged;
  for (bool privilegedForm : {false, true}) {
    std::vector<std::string> arguments{fixture.helper().string(), "install", "Library.QuickTime\r" + forged, source};
    if (privilegedForm) arguments.insert(arguments.begin() + 1, "--self-repair");
    Result result = fixture.Helper(arguments);
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_EQ(result.output.find("\n" + forged), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("\r" + forged), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\\r" + forged), std::string::npos) << result.output;
    if (privilegedForm) {
      EXPECT_NE(result.output.find("\\n" + forged), std::string::npos) << result.output;
    }
  }
}

// The helper carries its information property list in its executable.
TEST(PlugInInstall, TheHelperCarriesItsInformation) {
  Testing::TemporaryFolder folder("vazirured-info");
  const fs::path plist = folder.path() / "Info.plist";
  Result dumped = InstallTesting::Run("/usr/bin/objcopy", {"--dump-section", "__info_plist=" + plist.string(), INSTALL_HELPER,
                                           (folder.path() / "scratch").string()});
  ASSERT_EQ(dumped.status, 0) << dumped.output;
  std::string bytes = ReadFile(plist);
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));  // up to the text's terminating NUL
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
  auto info = static_cast<CFDictionaryRef>(CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr));
  CFRelease(data);
  ASSERT_NE(info, nullptr) << bytes;
  const std::pair<const char*, const char*> expected[] = {
      {"CFBundleDevelopmentRegion", "English"},
      {"CFBundleIdentifier", "com.q-u-o-r-v-e-l.LumivexInstallHelper"},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleName", "LumivexInstallHelper"},
      {"CFBundleDisplayName", "Lumivex PlugIn Install Helper"},
      {"CFBundleVersion", "1.0"},
  };
  EXPECT_EQ(CFDictionaryGetCount(info), CFIndex(std::size(expected)));
  for (const auto& [key, value] : expected) {
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFStringRef text = CFStringCreateWithCString(nullptr, value, kCFStringEncodingUTF8);
    CFTypeRef found = CFDictionaryGetValue(info, name);
    EXPECT_TRUE(found && CFEqual(found, text)) << key;
    CFRelease(name);
    CFRelease(text);
  }
  CFRelease(info);
}
