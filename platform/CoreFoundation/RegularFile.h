// Inside of the CoreFoundation stand-in, for every reader of files that users or other programs name
// (documents, dropped files): such a name may be a FIFO, a device, a folder, a file of /proc whose size the
// system does not tell, or a sparse file of many gigabytes. These open it without ever waiting and accept
// only regular files of a bounded size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CF {

enum class FileProblem {
  None,
  Missing,         // nothing by that name, or a link to nothing
  NotPermitted,    // the user may not read it
  Folder,
  NotRegularFile,  // a FIFO, socket or device, or a file larger than the size the system tells
  TooLarge,
  Unreadable,      // reading failed, or the file shrank while it was read
};

// What the problem says about the file, for a report: "does not exist", "is a folder", "is larger than
// 64 KiB", ...
std::string FileProblemText(FileProblem problem, size_t maxBytes);
// "64 KiB", "256 MiB", "1.5 GiB".
std::string ByteCountText(size_t bytes);

// Opens a regular file of at most maxBytes for reading (close-on-exec). Anything else is refused before it
// is opened, and the open itself never waits, so a name swapped for a FIFO meanwhile is refused too. The
// descriptor and the file's size, or -1 and the problem.
int OpenRegularFile(const char* path, size_t maxBytes, FileProblem* problem, size_t* size = nullptr);

// The whole of a regular file of at most maxBytes, read through OpenRegularFile: never more than the size
// the file had when opened. With prefixOnly a larger file gives its first maxBytes instead of a refusal.
FileProblem ReadRegularFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes, bool prefixOnly = false);

}  // namespace CF
