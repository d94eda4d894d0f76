// Readers of outside input at 1x, 10x and 100x one size each: an Atom feed listed as its design reply does
// (parsed, then every entry taken), an XML property list of one dictionary, an element with many attributes
// (one attribute dictionary) and a design-code text. Linear readers take 10 and 100 times as long at 10x
// and 100x; the program prints those growth factors after its runs, from the fastest of three runs of each (the
// first run of a large input also pays for growing the heap).
#include "FastestTimeReporter.h"

#include <CocoaX/UIParamMapping/ATOM_FEED.h>
#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreX/CoreMachDebugLog.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One size per reader at 1x; the benchmarks run it at 1x, 10x and 100x.
constexpr int kFeedEntries = 400;      // 100x: 40,000 entries, 3.4 MB, under the download cap
constexpr int kPlistKeys = 2000;       // 100x: 200,000 keys
constexpr int kAttributes = 2000;      // 100x: 200,000 attributes on one element
constexpr int kDesignCodes = 2000;     // 100x: 200,000 settings

std::string FeedText(int entries) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                     "<title>Designs</title>\n";
  for (int i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    text += "<entry><title>Design " + n + "</title><content type=\"html\">title.text=Studio " + n +
            ";&lt;br /&gt;fade=0.5;</content></entry>\n";
  }
  return text + "</feed>\n";
}

std::string PlistText(int keys) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (int i = 0; i < keys; ++i)
    text += "\t<key>preference." + std::to_string(i) + "</key>\n\t<integer>" + std::to_string(i) + "</integer>\n";
  return text + "</dict>\n</plist>\n";
}

std::string AttributesText(int attributes) {
  std::string text = "<element";
  for (int i = 0; i < attributes; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text + "/>";
}

std::string DesignCodeText(int settings) {
  std::string text = "com.q-u-o-r-v-e-l.bookmark.begin;\r\n";
  for (int i = 0; i < settings; ++i)
    text += "menu.item." + std::to_string(i) + ".title=Open the recent design number " + std::to_string(i) + ";\r\n";
  return text + "com.q-u-o-r-v-e-l.bookmark.end;\r\n";
}

constexpr int kRuns = 3;

// 1x, 10x and 100x the size, each the fastest of kRuns runs.
void Sizes(benchmark::internal::Benchmark* b, int base) {
  b->Arg(base)->Arg(10 * base)->Arg(100 * base)->Unit(benchmark::kMicrosecond);
  b->Repetitions(kRuns)->ReportAggregatesOnly(true);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

CFDataRef MakeData(const std::string& text) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()));
}

void Items(benchmark::State& state, int items, size_t bytes) {
  state.counters["items"] = items;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void AtomFeed(benchmark::State& state) {
  const int entries = int(state.range(0));
  NS::AutoreleasePool pool;
  const std::string text = FeedText(entries);
  NSData* data = NSData::dataWithBytes_length(text.data(), text.size());
  for (auto _ : state) {
    NS::AutoreleasePool iteration;
    ATOM_FEED* feed = ATOM_FEED::feedWithURL(nil);
    feed->setFeedData_throwingExceptions(data, NO);
    if (feed->feedEntries()->count() != NSUInteger(entries)) state.SkipWithError("entries lost");
  }
  Items(state, entries, text.size());
}
BENCHMARK(AtomFeed)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kFeedEntries); });

void PropertyList(benchmark::State& state) {
  const int keys = int(state.range(0));
  CFDataRef data = MakeData(PlistText(keys));
  for (auto _ : state) {
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    if (!plist || CFDictionaryGetCount(static_cast<CFDictionaryRef>(plist)) != keys) state.SkipWithError("keys lost");
    if (plist) CFRelease(plist);
  }
  Items(state, keys, size_t(CFDataGetLength(data)));
  CFRelease(data);
}
BENCHMARK(PropertyList)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kPlistKeys); });

void XMLAttributes(benchmark::State& state) {
  const int attributes = int(state.range(0));
  CFDataRef data = MakeData(AttributesText(attributes));
  for (auto _ : state) {
    CFXMLTreeRef tree = CFXMLTreeCreateFromData(nullptr, data, nullptr, 0, kCFXMLNodeCurrentVersion);
    CFXMLTreeRef element = tree ? CFTreeGetFirstChild(tree) : nullptr;
    const auto* info =
        element ? static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(element))) : nullptr;
    if (!info || CFDictionaryGetCount(info->attributes) != attributes) state.SkipWithError("attributes lost");
    if (tree) CFRelease(tree);
  }
  Items(state, attributes, size_t(CFDataGetLength(data)));
  CFRelease(data);
}
BENCHMARK(XMLAttributes)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kAttributes); });

void DesignCodes(benchmark::State& state) {
  const int settings = int(state.range(0));
  NS::AutoreleasePool pool;
  const std::string utf8 = DesignCodeText(settings);
  NSString* text = NSString::fromUTF8(utf8);
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(nil);
  for (auto _ : state) {
    NS::AutoreleasePool iteration;
    codes->setCodeString(text);
    if (codes->dictionary()->count() != NSUInteger(settings)) state.SkipWithError("settings lost");
  }
  Items(state, settings, utf8.size());
}
BENCHMARK(DesignCodes)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kDesignCodes); });

}  // namespace

int main(int argc, char** argv) {
  CoreMachDebugLogSetUseLogger(kCoreLogOutputSyslog);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FastestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const struct {
    const char* name;
    int base;
  } readers[] = {{"AtomFeed", kFeedEntries}, {"PropertyList", kPlistKeys}, {"XMLAttributes", kAttributes},
                 {"DesignCodes", kDesignCodes}};
  std::printf("\nfastest of %d runs\n%-14s %12s %12s %12s %10s %10s\n", kRuns, "reader", "1x (ms)", "10x (ms)",
              "100x (ms)", "10x/1x", "100x/1x");
  for (const auto& r : readers) {
    double ms[3];
    for (int i = 0, scale = 1; i < 3; ++i, scale *= 10)
      ms[i] = reporter.Microseconds(std::string(r.name) + "/" + std::to_string(r.base * scale)) / 1000;
    if (ms[0] <= 0) continue;
    std::printf("%-14s %12.3f %12.3f %12.3f %10.1f %10.1f\n", r.name, ms[0], ms[1], ms[2], ms[1] / ms[0],
                ms[2] / ms[0]);
  }
  return 0;
}
