// The per-user folders that hold what only the user's own processes may reach (surface files, port
// sockets): a folder of the user's in $XDG_RUNTIME_DIR, or in /dev/shm when there is no runtime folder,
// or the folder an environment variable names. Made with mode 0700 on first use, opened without
// following a link, and refused when another user owns it or may write in it.
#pragma once

#include <string>

namespace MachRuntime {

// Opens the folder: $<overrideVariable> when set, else $XDG_RUNTIME_DIR/<name>, else
// /dev/shm/<name>-<uid>. Answers its descriptor and its path, or -1 after a line on standard error
// that starts with `reporter` and ends with `consequence`.
int OpenUserFolder(const char* overrideVariable, const std::string& name, const char* reporter,
                   const char* consequence, std::string& path);

// Why a folder (or a plain file, when folder is false) may not hold the user's things, or "" when it
// may: anyone else who could write there could take its names.
std::string UnsafeReason(int fd, bool folder);

// Whether the process at the other end of the Unix-domain socket `fd` runs as this process's user.
bool PeerIsOurUser(int fd);

// The words for a failed open: "is a symbolic link" for ELOOP, else "cannot be opened (...)".
std::string OpenFailure(int error);

}  // namespace MachRuntime
