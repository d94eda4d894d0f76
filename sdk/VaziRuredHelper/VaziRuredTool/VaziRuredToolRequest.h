// The checks every install or delete request passes before anything is run with administrator rights. The
// same rules hold in the application (before the helper starts) and in both runs of the helper.
//
// A request names a command, a location key and a source path. It is accepted only when:
// - the command is "install" or "delete" (other commands are no request: nothing is checked or done);
// - the location key is one of the six of the location table;
// - the source path is absolute, has no "." or ".." component, and its last component is a plain name;
// - the payload list of the application bundle names that file with that location key (one folder per
//   payload), and the source is the file the bundle lookup finds for that name (resources, plug-ins,
//   helpers), exists, and after links are followed still lies inside the bundle;
// - the destination (the location's folder + "/" + the name) is not a symbolic link.
// The payload list is the pane's nib: its VaziRuredBundlePayloadController objects' FileName and
// SystemLocation properties.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace VaziRuredToolRequest {

struct Payload {
  std::string fileName;
  std::string systemLocation;
};

// The name of the pane's nib in the application's resources, which lists the payloads.
inline constexpr const char* kPayloadListNibName = "LumivexPlugInsNibbler.nib";

bool IsKnownCommand(const std::string& command);
bool IsKnownLocation(const std::string& locationKey);

// The payloads listed in a nib's bytes (our XML property-list format); empty for anything else.
std::vector<Payload> PayloadsFromNibData(const std::string& bytes);
// The payloads of the application bundle at `bundlePath` (its Resources/LumivexPlugInsNibbler.nib).
std::vector<Payload> PayloadsOfBundle(const std::string& bundlePath);

// The application bundle holding a helper at <bundle>/Contents/Helpers/<tool>, or <bundle>/Contents/
// (Resources|PlugIns|MacOS)/<tool>; empty when the tool lies elsewhere.
std::string BundleOfTool(const std::string& toolPath);

// The text as one line for the log: control characters (C0, DEL, C1, the Unicode line and paragraph
// separators), bytes that are no UTF-8 and the backslash are written as escapes, so that no text taken from a
// request can start a line of its own.
std::string LogText(const std::string& text);

// Empty when the request may run; else the reason it is refused, one line for the log.
std::string Refusal(const std::string& bundlePath, const std::vector<Payload>& payloads, const std::string& command,
                    const std::string& locationKey, const std::string& sourcePath);

}  // namespace VaziRuredToolRequest
