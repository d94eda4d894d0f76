// The object model's dynamic paths: messages by selector, key-value coding, autorelease pools and queued
// blocks on a run loop (the main thread's hand-offs); and replacing throughout a large string.
#include <Foundation/Foundation.h>

#include <benchmark/benchmark.h>

namespace {

class BenchTarget : public NSObject {
  NS_DECLARE_CLASS(BenchTarget, NSObject)

public:
  double value() const { return mValue; }
  void setValue(double value) { mValue = value; }
  BenchTarget* next() const { return mNext; }
  void setNext(BenchTarget* next) { mNext = next; }
  void tick_(id) { ++mTicks; }
  long mTicks = 0;

private:
  double mValue = 0;
  BenchTarget* mNext = nullptr;
};

}  // namespace

NS_DEFINE_CLASS(BenchTarget, c) {
  c.property("value", &BenchTarget::value, &BenchTarget::setValue);
  c.property("next", &BenchTarget::next, &BenchTarget::setNext);
  c.method("tick:", &BenchTarget::tick_);
}

namespace {

void PerformSelector(benchmark::State& state) {
  NS::Ref<BenchTarget> target = NS::Ref<BenchTarget>::Adopt(BenchTarget::new_());
  for (auto _ : state) target->performSelector_withObject("tick:"_sel, nil);
  benchmark::DoNotOptimize(target->mTicks);
}
BENCHMARK(PerformSelector);

void KeyPathRoundTrip(benchmark::State& state) {
  NS::Ref<BenchTarget> a = NS::Ref<BenchTarget>::Adopt(BenchTarget::new_());
  NS::Ref<BenchTarget> b = NS::Ref<BenchTarget>::Adopt(BenchTarget::new_());
  a->setNext(b);
  NSString* path = "next.value"_ns;
  for (auto _ : state) {
    NS::AutoreleasePool pool;
    a->setValue_forKeyPath(NSNumber::numberWithDouble(0.5), path);
    benchmark::DoNotOptimize(a->valueForKeyPath(path));
  }
}
BENCHMARK(KeyPathRoundTrip);

void AutoreleasedStrings(benchmark::State& state) {
  for (auto _ : state) {
    NS::AutoreleasePool pool;
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(NSString::stringWithFormat("%d"_ns, i));
  }
}
BENCHMARK(AutoreleasedStrings);

void QueuedBlockTurnaround(benchmark::State& state) {
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  long ran = 0;
  for (auto _ : state) {
    CFRunLoopPerformBlock(loop, kCFRunLoopCommonModes, [&ran] { ++ran; });
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
  }
  benchmark::DoNotOptimize(ran);
}
BENCHMARK(QueuedBlockTurnaround);

// Every occurrence of a word replaced in a text of 1 Mi characters, one occurrence per 1 Ki characters;
// the argument is the search options (0, or case-insensitive with the word in capitals).
void ReplaceThroughoutLargeText(benchmark::State& state) {
  const NSStringCompareOptions options = NSStringCompareOptions(state.range(0));
  std::string text;
  while (text.size() < (1u << 20)) {
    text += "needle";
    text.append(1024 - 6, 'x');
  }
  NS::Ref<NSString> haystack = NS::Ref<NSString>::Adopt(NSString::alloc()->initWithUTF8String(text.c_str()));
  NSString* word = (options & NSCaseInsensitiveSearch) ? "NEEDLE"_ns : "needle"_ns;
  for (auto _ : state) {
    NS::AutoreleasePool pool;
    benchmark::DoNotOptimize(haystack->stringByReplacingOccurrencesOfString_withString_options_range(
        word, "pin"_ns, options, NSRange{0, haystack->length()}));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}
BENCHMARK(ReplaceThroughoutLargeText)->Arg(0)->Arg(NSCaseInsensitiveSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
