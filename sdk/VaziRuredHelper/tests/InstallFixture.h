// An application bundle laid out in a temporary folder with the install helper, the pane's nib, the pane
// host as its program and the five payloads, and Library roots moved into the same folder.
#pragma once

#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Handed to each child by Run, so that the programs under test see the Library roots the fixture
// sets.
extern char** environ;

namespace InstallTesting {

namespace fs = std::filesystem;

// Replaces an existing file. The stream is a temporary and closes at the end of its statement, so
// the text is written before a child process is started.
inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as empty text.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A bundle with an Info.plist (identifier, name, version) and an executable file.
inline void MakeBundle(const fs::path& path, const std::string& identifier, const std::string& version) {
  // Only the last extension is dropped: "Panecatch.VDIG.component" gives "Panecatch.VDIG".
  std::string name = path.stem().string();
  WriteFile(path / "Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>" + identifier + "</string>"
            "<key>CFBundleName</key><string>" + name + "</string>"
            "<key>CFBundleExecutable</key><string>" + name + "</string>"
            "<key>CFBundleVersion</key><string>" + version + "</string></dict></plist>\n");
  // The version is in this file as well as in the Info.plist, so a search for a version text finds
  // either file of the bundle.
  WriteFile(path / "Contents/MacOS" / name, "payload " + name + " " + version + "\n");
}

struct Result {
  // Stays -1 when the pipe or the process could not be made.
  int status = -1;
  std::string output;  // standard output and error
};

inline Result Run(const std::string& program, const std::vector<std::string>& arguments) {
  int fds[2];
  // Close-on-exec drops both pipe ends in the child; the duplicates made on 1 and 2 do not inherit
  // the flag and stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // Owns the texts that argv points into, so it must not change once the pointers are taken. The
  // program's path becomes argv[0].
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Result result;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this end is open here, the read loop below would never meet the end of the output.
  close(fds[1]);
  if (error == 0) {
    // Read before waiting: a child that fills the pipe would block, and waitpid would then never
    // return. The loop also lasts as long as a process started by the child holds the output open.
    char buffer[4096];
    ssize_t count;
    while ((count = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(count));
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is told apart from a normal exit by the offset: signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(fds[0]);
  return result;
}

// Every entry below a folder: its kind, size and mode, so that a refused request can be shown to touch nothing.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  // Sorted by path, so two snapshots compare equal whatever order the folder was read in.
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Describes the link itself, not its target, so replacing a folder by a link to it shows up.
    auto status = it->symlink_status();
    std::string kind = fs::is_symlink(status) ? "link" : fs::is_directory(status) ? "dir" : "file";
    std::string size = kind == "file" ? std::to_string(fs::file_size(it->path())) : "";
    // The mode is written in decimal: a 12-byte file with mode 0755 gives "file 12 493".
    entries[it->path().string()] = kind + " " + size + " " + std::to_string(static_cast<int>(status.permissions()));
  }
  return entries;
}

// Each fixture is a fresh application and Library tree; Pane and Helper run the copied programs as
// real processes in it.
class Fixture {
public:
  Fixture()
      : mUser("LUMIVEX_USER_LIBRARY", (mRoot.path() / "User").c_str()),
        mLocal("LUMIVEX_LOCAL_LIBRARY", (mRoot.path() / "Local").c_str()),
        mSystem("LUMIVEX_SYSTEM_LIBRARY", (mRoot.path() / "System").c_str()) {
    fs::path contents = app() / "Contents";
    WriteFile(contents / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.q-u-o-r-v-e-l.Lumivex</string>"
              "<key>CFBundleExecutable</key><string>Lumivex</string></dict></plist>\n");
    // The folders come first because copy_file does not create them.
    fs::create_directories(contents / "MacOS");
    fs::create_directories(contents / "Helpers");
    fs::copy_file(PANE_HOST, contents / "MacOS/Lumivex");
    fs::copy_file(INSTALL_HELPER, helper());
    fs::create_directories(contents / "Resources");
    fs::copy_file(PANE_NIB, contents / "Resources/LumivexPlugInsNibbler.nib");
    fs::create_directories(contents / "PlugIns");
    // Without the recursive option the subfolders would be left out.
    fs::copy(VDIG_BUNDLE, contents / "PlugIns/Lumivex.VDIG.component", fs::copy_options::recursive);
    fs::copy(CMIO_BUNDLE, contents / "PlugIns/Lumivex.CMIO", fs::copy_options::recursive);
    // The payloads other builds make, as small bundles of their own.
    MakeBundle(contents / "PlugIns/Lumivex64.component", "com.q-u-o-r-v-e-l.Lumivex64", "1.2");
    // The one payload placed in Resources, so the tests cover both folders. The install test
    // expects these versions in its summaries.
    MakeBundle(contents / "Resources/Panecatch.VDIG.component", "com.q-u-o-r-v-e-l.Panecatch.VDIG", "2.0");
    MakeBundle(contents / "PlugIns/CILumivexInput.plugin", "com.q-u-o-r-v-e-l.CILumivexInput", "1.0");
  }

  const fs::path& root() const { return mRoot.path(); }
  fs::path app() const { return mRoot.path() / "Apps/Lumivex.app"; }
  fs::path helper() const { return app() / "Contents/Helpers/LumivexInstallHelper"; }
  fs::path host() const { return app() / "Contents/MacOS/Lumivex"; }
  fs::path local() const { return mRoot.path() / "Local"; }
  fs::path system() const { return mRoot.path() / "System"; }

  Result Pane(const std::vector<std::string>& arguments) const { return Run(host().string(), arguments); }
  // Unlike Pane, callers pass the helper's path as the first argument too, which gives the same
  // argument list as the controller's launch.
  Result Helper(const std::vector<std::string>& arguments) const { return Run(helper().string(), arguments); }

private:
  // Declared before the variables, whose values are built from its path; members are initialised
  // in this order and destroyed in reverse.
  Testing::TemporaryFolder mRoot{"vazirured"};
  Testing::ScopedEnvironment mUser, mLocal, mSystem;
};

}  // namespace InstallTesting
