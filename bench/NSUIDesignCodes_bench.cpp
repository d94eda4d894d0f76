// Design-code texts of a large language preset (3 MB, one setting a line): reading and writing.
#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t kTextBytes = 3 * 1024 * 1024;

NSString* LargeCodeText() {
  std::string text = "com.q-u-o-r-v-e-l.bookmark.begin;\r\n";
  // The size is tested before each append, so the text overshoots the limit by less than one line
  // before the end marker is added. The running number gives each line a key of its own, such as
  // menu.item.0.title.
  for (int i = 0; text.size() < kTextBytes; ++i)
    text += "menu.item." + std::to_string(i) + ".title=Open the recent design number " + std::to_string(i) +
            " in a new window, keep its sources;\r\n";
  text += "com.q-u-o-r-v-e-l.bookmark.end;\r\n";
  return NSString::fromUTF8(text);
}

void ReadLargeText(benchmark::State& state) {
  NS::AutoreleasePool pool;
  NSString* text = LargeCodeText();
  // One object takes the text in every iteration, so from the second pass on it already holds the
  // settings of the pass before.
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(nil);
  for (auto _ : state) {
    // Drains each pass's temporaries within the loop, so they don't pile up; text was made under
    // the outer pool and outlives it.
    NS::AutoreleasePool iteration;
    benchmark::DoNotOptimize(codes->setCodeString(text));
  }
  state.counters["entries"] = double(codes->dictionary()->count());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->utf8().size()));
}
BENCHMARK(ReadLargeText)->Unit(benchmark::kMillisecond);

void WriteLargeText(benchmark::State& state) {
  NS::AutoreleasePool pool;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(LargeCodeText());
  size_t bytes = 0;
  for (auto _ : state) {
    NS::AutoreleasePool iteration;
    NSString* text = codes->codeString();
    // Taken as a number because the string may go when the iteration's pool drains.
    bytes = text->length();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(WriteLargeText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
