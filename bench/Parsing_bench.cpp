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

// The head, one item for each number below count (given the number as text), the tail.
template <class Item>
std::string Repeated(std::string head, int count, Item item, const std::string& tail) {
  for (int i = 0; i < count; ++i) head += item(std::to_string(i));
  return head + tail;
}

std::string FeedText(int entries) {
  return Repeated("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                  "<title>Designs</title>\n",
                  entries,
                  [](const std::string& n) {
                    return "<entry><title>Design " + n + "</title><content type=\"html\">title.text=Studio " + n +
                           ";&lt;br /&gt;fade=0.5;</content></entry>\n";
                  },
                  "</feed>\n");
}

std::string PlistText(int keys) {
  return Repeated("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n", keys,
                  [](const std::string& n) {
                    return "\t<key>preference." + n + "</key>\n\t<integer>" + n + "</integer>\n";
                  },
                  "</dict>\n</plist>\n");
}

std::string AttributesText(int attributes) {
  return Repeated("<element", attributes, [](const std::string& n) { return " a" + n + "=\"" + n + "\""; }, "/>");
}

std::string DesignCodeText(int settings) {
  return Repeated("com.q-u-o-r-v-e-l.bookmark.begin;\r\n", settings,
                  [](const std::string& n) {
                    return "menu.item." + n + ".title=Open the recent design number " + n + ";\r\n";
                  },
                  "com.q-u-o-r-v-e-l.bookmark.end;\r\n");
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

// Reads the text of state.range(0) items each iteration; `read` answers the number of items it found.
template <class Read>
void ReadCFData(benchmark::State& state, const std::string& text, Read read) {
  const int items = int(state.range(0));
  CFDataRef data = MakeData(text);
  for (auto _ : state)
    if (read(data) != items) state.SkipWithError("items lost");
  Items(state, items, size_t(CFDataGetLength(data)));
  CFRelease(data);
}

void PropertyList(benchmark::State& state) {
  ReadCFData(state, PlistText(int(state.range(0))), [](CFDataRef data) {
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    const CFIndex keys = plist ? CFDictionaryGetCount(static_cast<CFDictionaryRef>(plist)) : -1;
    if (plist) CFRelease(plist);
    return keys;
  });
}
BENCHMARK(PropertyList)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, kPlistKeys); });

void XMLAttributes(benchmark::State& state) {
  ReadCFData(state, AttributesText(int(state.range(0))), [](CFDataRef data) {
    CFXMLTreeRef tree = CFXMLTreeCreateFromData(nullptr, data, nullptr, 0, kCFXMLNodeCurrentVersion);
    CFXMLTreeRef element = tree ? CFTreeGetFirstChild(tree) : nullptr;
    const auto* info =
        element ? static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(CFXMLTreeGetNode(element))) : nullptr;
    const CFIndex attributes = info ? CFDictionaryGetCount(info->attributes) : -1;
    if (tree) CFRelease(tree);
    return attributes;
  });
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
