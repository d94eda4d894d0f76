// An image-processing host: loads the image units of the Image Units folders of the user, local and
// system domains (or the ones named with --unit), lists their filters, and renders a generator filter
// frame after frame, changing its "inputClock" each time, as PNG snapshots or as raw 32-bit ARGB
// video (rows top-down) on standard output.
//
//   CIUnitHost list [--unit PATH]...
//   CIUnitHost render --filter NAME [--unit PATH]... [--frames N] [--seconds S] [--interval MS]
//                     [--png DIR] [--raw]
//
// One report line per frame ("frame <n> <width>x<height>"); with --raw the report goes to standard error.
#include <CoreImage/CoreImage.h>

#include <HostTools/FrameOutput.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

FILE* gReport = stdout;

struct Options : HostTools::FrameOptions {
  std::vector<std::string> units;
  std::string filter;
};

void LoadUnits(const std::vector<std::string>& units) {
  if (units.empty()) {
    CIPlugIn::loadAllPlugIns();
    return;
  }
  for (const auto& unit : units) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(unit.c_str()),
                                                           CFIndex(unit.size()), true);
    if (!url || !CIPlugIn::loadPlugIn_allowExecutableCode(url, YES)) std::fprintf(gReport, "not loaded: %s\n", unit.c_str());
    if (url) CFRelease(url);
  }
}

int Render(const Options& options) {
  NSAutoreleasePool* outer = NSAutoreleasePool::new_();
  CIFilter* filter = CIFilter::filterWithName(NSString::stringWithUTF8String(options.filter.c_str()));
  if (!filter) {
    std::fprintf(gReport, "no filter %s\n", options.filter.c_str());
    outer->release();
    return 2;
  }
  filter->retain();
  filter->setDefaults();
  CIContext* context = CIContext::contextWithOptions(nil);
  context->retain();
  outer->release();

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = HostTools::Deadline(options);
  long count = 0;
  std::vector<uint8_t> argb;
  while (count < options.frames && std::chrono::steady_clock::now() < deadline) {
    NSAutoreleasePool* pool = NSAutoreleasePool::new_();
    const double clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    filter->setValue_forKey(NSNumber::numberWithDouble(clock), "inputClock"_ns);
    CIImage* image = filter->outputImage();
    const CGRect extent = image ? image->extent() : CGRectNull;
    if (!image || CGRectIsEmpty(extent) || CGRectIsInfinite(extent)) {
      std::fprintf(gReport, "frame %ld: no image\n", count);
      pool->release();
      return 3;
    }
    const int width = int(extent.size.width), height = int(extent.size.height);
    argb.assign(size_t(width) * height * 4, 0);
    context->render_toBitmap_rowBytes_bounds_format_colorSpace(image, argb.data(), width * 4, extent, kCIFormatARGB8,
                                                               nullptr);
    HostTools::WriteFrame(options, gReport, count, argb.data(), argb.size(), width, height, size_t(width) * 4,
                          HostTools::PixelLayout::kPremultipliedARGB);
    std::fprintf(gReport, "frame %ld %dx%d\n", count, width, height);
    ++count;
    pool->release();
    HostTools::PauseBetweenFrames(options);
  }
  if (options.raw) std::fflush(stdout);
  std::fprintf(gReport, "rendered=%ld\n", count);
  context->release();
  filter->release();
  return count == options.frames ? 0 : 3;
}

int Usage() {
  std::fprintf(stderr,
               "usage: CIUnitHost list [--unit PATH]...\n"
               "       CIUnitHost render --filter NAME [--unit PATH]... [--frames N] [--seconds S] [--interval MS]\n"
               "                         [--png DIR] [--raw]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  Options options;
  const auto own = [&](const std::string& name, const char* value) {
    if (name == "--unit") options.units.push_back(value);
    else if (name == "--filter") options.filter = value;
    else return false;
    return true;
  };
  if (!HostTools::ReadCommandLine(argc, argv, command, options, own)) return Usage();
  gReport = HostTools::ReportStream(options);
  LoadUnits(options.units);
  if (command == "list") {
    NSAutoreleasePool* pool = NSAutoreleasePool::new_();
    for (id name : *CIFilter::filterNames()) std::fprintf(gReport, "%s\n", static_cast<NSString*>(name)->UTF8String());
    pool->release();
    return 0;
  }
  if (command == "render" && !options.filter.empty() && options.frames > 0) return Render(options);
  return Usage();
}
