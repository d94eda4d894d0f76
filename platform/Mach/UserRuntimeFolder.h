// The per-user folders that hold what only the user's own processes may reach (surface files, port
// sockets, the shared camera's own file): a folder of the user's in $XDG_RUNTIME_DIR, or in /dev/shm when
// there is no runtime folder, or the folder an environment variable names.
//
// A default folder is made with mode 0700 on first use and opened without following a link. When what
// stands at its name is not a private folder of this user's (another user's, a link, a file, open to
// others), every process of the user turns to the same private folder beside it instead,
// "<name>.XXXXXX" (the first by name of those that are this user's and private; made when there is
// none), and says so once. A folder named by the variable is the user's choice: it is used when it is
// this user's and nobody else may write in it, and refused otherwise.
#pragma once

#include <sys/stat.h>

#include <string>

namespace MachRuntime {

// Permission bits nobody but the owner may have.
constexpr mode_t kNoAccessByOthers = 077;  // a private folder or file: nobody else may even look
constexpr mode_t kNoWritingByOthers = 022;  // nobody else may change it

// What stands at a name meant to hold something of this user's alone.
enum class NameState {
  kOurs,     // of the kind asked for, this user's, giving others none of the forbidden bits
  kMissing,  // nothing there
  kUnsafe,   // anything else: another user's, a link, another kind, open to others
};
struct NameCheck {
  NameState state;
  std::string why;  // for kUnsafe: "belongs to user 65534", "is a symbolic link", ...
};

// The one check of every such name: why the thing `info` describes may not hold this user's things, or ""
// when it may. `type` is S_IFDIR or S_IFREG; `forbidden` the permission bits others may not have.
std::string UnsafeReason(const struct stat& info, mode_t type, mode_t forbidden);
// The same for an open descriptor: a folder (or a plain file, when folder is false) nobody else may write.
std::string UnsafeReason(int fd, bool folder);
// The same for a name in the folder `dirFd` (AT_FDCWD for a path), never following a link.
NameCheck CheckName(int dirFd, const char* name, mode_t type, mode_t forbidden);

// Opens the folder: $<overrideVariable> when set (null: no variable), else $XDG_RUNTIME_DIR/<name>, else
// /dev/shm/<name>-<uid>, or the private folder beside it that stands in for it (above). Answers its
// descriptor and its path, or -1 after a line on standard error that starts with `reporter` and ends with
// `consequence`.
int OpenUserFolder(const char* overrideVariable, const std::string& name, const char* reporter,
                   const char* consequence, std::string& path);

// Whether the process at the other end of the Unix-domain socket `fd` runs as this process's user.
bool PeerIsOurUser(int fd);

// The words for a failed open: "is a symbolic link" for ELOOP, else "cannot be opened (...)".
std::string OpenFailure(int error);

}  // namespace MachRuntime
