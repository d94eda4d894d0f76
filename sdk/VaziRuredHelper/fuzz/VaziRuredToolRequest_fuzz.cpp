// The install helper's request rules on arbitrary input: the bytes are a payload list (a nib) and the three
// request texts, separated by NUL bytes, checked against a small application bundle made once; and the log
// text made of the whole input.
#include <VaziRuredTool/VaziRuredToolRequest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

std::string MakeBundle() {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("vazirured-fuzz-" + std::to_string(getpid()));
  fs::create_directories(root / "Library");
  setenv("LUMIVEX_LOCAL_LIBRARY", (root / "Library").c_str(), 1);
  setenv("LUMIVEX_SYSTEM_LIBRARY", (root / "Library").c_str(), 1);
  fs::path app = root / "Lumivex.app";
  fs::create_directories(app / "Contents/PlugIns/Lumivex.VDIG.component/Contents");
  fs::create_directories(app / "Contents/Resources/Lumivex.CMIO/Contents");
  fs::create_directories(app / "Contents/Helpers");
  std::ofstream(app / "Contents/Info.plist") << "<plist version=\"1.0\"><dict></dict></plist>\n";
  return app.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string bundle = MakeBundle();
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) break;
    fields.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  while (fields.size() < 3) fields.emplace_back();
  std::string nib = input.substr(std::min(start, input.size()));
  std::vector<VaziRuredToolRequest::Payload> payloads = VaziRuredToolRequest::PayloadsFromNibData(nib);
  payloads.push_back({"Lumivex.VDIG.component", "Library.QuickTime"});
  payloads.push_back({"Lumivex.CMIO", "Library.CoreMediaIO"});
  std::string refusal = VaziRuredToolRequest::Refusal(bundle, payloads, fields[0], fields[1], fields[2]);
  // An accepted request names a payload file inside the bundle: never anything with a ".." in it.
  if (refusal.empty() && fields[2].find("/../") != std::string::npos) std::abort();
  VaziRuredToolRequest::BundleOfTool(fields[2]);
  // What the helper logs of a request is one line of printable text.
  for (unsigned char c : VaziRuredToolRequest::LogText(input))
    if (c < 0x20 || c == 0x7f) std::abort();
  return 0;
}
