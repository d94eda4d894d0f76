// The capture client of digitizer components: registers the component files of the user's, the
// system's and the local QuickTime components folders (or the ones named with --component), lists
// their digitizers, and captures frames from one as PNG snapshots or as raw video on standard output.
//
//   VDIGCaptureHost list [--component PATH]...
//   VDIGCaptureHost capture [--component PATH]... [--name NAME] [--frames N] [--seconds S]
//                           [--interval MS] [--png DIR] [--raw]
//
// One report line per frame ("frame <n> <width>x<height> '<format>' <bytes> bytes"); with --raw the
// frames go to standard output, one after the other, and the report to standard error.
#include <CarbonCore/Files.h>
#include <CarbonCore/Folders.h>

#include <QuickTime/Components.h>
#include <QuickTime/VideoDigitizer.h>

#include <HostTools/FrameOutput.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shared by all the reporting code here. main sets it once the options are read and before
// Register, the first that may write to it.
FILE* gReport = stdout;

// Goes from the highest byte down, so the text follows the code's value and not its order in
// memory: 0x32767579 gives "2vuy".
std::string FourCC(OSType code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += char((code >> shift) & 0xFF);
  return text;
}

// Keeps the order user, system, local. A folder that is not found is left out and is not created.
std::vector<std::string> ComponentFolders() {
  std::vector<std::string> folders;
  for (FSVolumeRefNum domain : {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kSystemDomain), FSVolumeRefNum(kLocalDomain)}) {
    FSRef ref;
    UInt8 path[1024];
    if (FSFindFolder(domain, kQuickTimeComponentsFolderType, kDontCreateFolder, &ref) == noErr &&
        FSRefMakePath(&ref, path, sizeof path) == noErr)
      folders.push_back(reinterpret_cast<char*>(path));
  }
  return folders;
}

std::vector<std::string> ComponentFiles(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  for (const auto& folder : folders) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The suffix has ten characters. Asking for more than ten demands a name before it and keeps
      // the subtraction from wrapping round.
      if (name.size() > 10 && name.compare(name.size() - 10, 10, ".component") == 0) names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order. Sorting within each folder makes the order of registration
    // repeatable while the folders keep theirs.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) files.push_back(folder + "/" + name);
  }
  return files;
}

// A file that fails is reported with its error code and the others are still registered.
void Register(const std::vector<std::string>& files) {
  for (const auto& file : files) {
    FSRef ref;
    OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr);
    if (err == noErr) err = RegisterComponentFileRef(&ref, 0);
    if (err != noErr) std::fprintf(gReport, "not registered (%d): %s\n", int(err), file.c_str());
  }
}

std::string Name(Component component) {
  Handle name = NewHandle(0);
  ComponentDescription description{};
  GetComponentInfo(component, &description, name, nullptr, nullptr);
  // The handle holds a Pascal string, a length byte and then the characters. UInt8 keeps lengths
  // above 127 from turning negative, and an empty handle has no length byte to read.
  std::string text = GetHandleSize(name) > 0 ? std::string(*name + 1, UInt8((*name)[0])) : std::string();
  DisposeHandle(name);
  return text;
}

std::vector<Component> Digitizers() {
  // Zero fields match anything, so the type alone selects.
  ComponentDescription looking{videoDigitizerComponentType, 0, 0, 0, 0};
  std::vector<Component> found;
  for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking))
    found.push_back(c);
  return found;
}

// Adds to the shared options by inheritance, so one object serves ReadCommandLine, Deadline and
// WriteFrame as well as Capture.
struct Options : HostTools::FrameOptions {
  std::vector<std::string> components;
  std::string name;
};

// Returns 0 when all the frames asked for were taken, 2 when capture could not begin and 3 when
// time ran out first. Once the component is open, each way out closes it.
int Capture(const Options& options) {
  Component chosen = nullptr;
  // Takes the first digitizer when no name is given, otherwise the first whose name matches
  // exactly.
  for (Component c : Digitizers())
    if (options.name.empty() || Name(c) == options.name) {
      chosen = c;
      break;
    }
  if (!chosen) {
    std::fprintf(gReport, "no digitizer%s%s\n", options.name.empty() ? "" : " named ", options.name.c_str());
    return 2;
  }
  ComponentInstance ci = OpenComponent(chosen);
  if (!ci) {
    std::fprintf(gReport, "cannot open %s\n", Name(chosen).c_str());
    return 2;
  }
  Str255 input;
  Rect rect{};
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  if (VDGetInputName(ci, 0, input) != noErr || VDGetMaxSrcRect(ci, 0, &rect) != noErr ||
      VDGetImageDescription(ci, desc) != noErr) {
    std::fprintf(gReport, "%s does not describe its frames\n", Name(chosen).c_str());
    DisposeHandle(reinterpret_cast<Handle>(desc));
    CloseComponent(ci);
    return 2;
  }
  // Copied out now because the handle is disposed of before the values are used.
  const int width = (*desc)->width, height = (*desc)->height;
  const OSType format = (*desc)->cType;
  DisposeHandle(reinterpret_cast<Handle>(desc));
  // The input name is a Pascal string without a closing zero, so its first byte gives the printed
  // length.
  std::fprintf(gReport, "digitizer '%s' input '%.*s' source %dx%d frames %dx%d '%s'\n", Name(chosen).c_str(),
               int(input[0]), reinterpret_cast<const char*>(input + 1), rect.right - rect.left,
               rect.bottom - rect.top, width, height, FourCC(format).c_str());
  std::fflush(gReport);
  VDSetCompressionOnOff(ci, true);

  // '2vuy' takes 2 bytes a pixel and other formats are treated as 4: 640x480 needs 614400 or
  // 1228800 bytes. The first factor is widened so that the product is computed as size_t.
  const size_t frameBytes = size_t(width) * height * (format == '2vuy' ? 2 : 4);
  const auto deadline = HostTools::Deadline(options);
  long count = 0, failures = 0;
  // Ends at the frame count or the deadline, whichever comes first. The steady clock is not moved
  // by changes to the system time.
  while (count < options.frames && std::chrono::steady_clock::now() < deadline) {
    UInt8 queued = 0;
    Ptr data = nullptr;
    long size = 0;
    // Asks for a frame, then whether one is ready. A pass without a frame counts as a failure even
    // when the digitizer is just not done, and the short sleep keeps the loop from spinning.
    if (VDCompressOneFrameAsync(ci) != noErr || VDCompressDone(ci, &queued, &data, &size, nullptr) != noErr ||
        !queued) {
      ++failures;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // Writing a short frame would read beyond its data. It is reported but not counted, so the
    // next frame gets the same number.
    if (size_t(size) < frameBytes) {
      std::fprintf(gReport, "frame %ld is short: %ld bytes\n", count, size);
    } else {
      // Rows are taken as packed, with no padding between them. Just frameBytes are written, while
      // the report line gives the size the digitizer returned.
      HostTools::WriteFrame(options, gReport, count, reinterpret_cast<const uint8_t*>(data), frameBytes, width, height,
                            size_t(width) * (format == '2vuy' ? 2 : 4),
                            format == '2vuy' ? HostTools::PixelLayout::k2vuy : HostTools::PixelLayout::kOpaqueARGB);
      std::fprintf(gReport, "frame %ld %dx%d '%s' %ld bytes\n", count, width, height, FourCC(format).c_str(), size);
      ++count;
    }
    // Gives the buffer back after short frames too, and only when the data is no longer needed.
    VDReleaseCompressBuffer(ci, data);
    HostTools::PauseBetweenFrames(options);
  }
  if (options.raw) std::fflush(stdout);
  std::fprintf(gReport, "captured=%ld failures=%ld\n", count, failures);
  CloseComponent(ci);
  return count == options.frames ? 0 : 3;
}

// Writes to standard error directly, since it can be called before gReport is chosen.
int Usage() {
  std::fprintf(stderr,
               "usage: VDIGCaptureHost list [--component PATH]...\n"
               "       VDIGCaptureHost capture [--component PATH]... [--name NAME] [--frames N] [--seconds S]\n"
               "                               [--interval MS] [--png DIR] [--raw]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  Options options;
  const auto own = [&](const std::string& name, const char* value) {
    // Repeated --component values add up, while a later --name replaces the earlier one.
    if (name == "--component") options.components.push_back(value);
    else if (name == "--name") options.name = value;
    else return false;
    return true;
  };
  if (!HostTools::ReadCommandLine(argc, argv, command, options, own)) return Usage();
  gReport = HostTools::ReportStream(options);
  // Files named on the command line replace the search of the standard folders. Registering comes
  // before either command because both look for digitizers among the registered components.
  Register(options.components.empty() ? ComponentFiles(ComponentFolders()) : options.components);

  if (command == "list") {
    for (Component c : Digitizers()) {
      ComponentDescription d{};
      // Only the description is wanted here, so no handles are passed; Name fetches the name
      // separately.
      GetComponentInfo(c, &d, nullptr, nullptr, nullptr);
      std::fprintf(gReport, "'%s' '%s' '%s' %s\n", FourCC(d.componentType).c_str(), FourCC(d.componentSubType).c_str(),
                   FourCC(d.componentManufacturer).c_str(), Name(c).c_str());
    }
    return 0;
  }
  // A count of zero or less gets the usage text, since Capture's loop would end at once without
  // taking a frame.
  if (command == "capture") return options.frames > 0 ? Capture(options) : Usage();
  return Usage();
}
