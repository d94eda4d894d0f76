// The camera title's blur: a 640 x 80 band, its pixels in, blurred at the full radius (3) and rendered
// back into A, R, G, B bytes, as the title overlay does each frame.
#include <CoreImage/CoreImage.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr long kWidth = 640, kHeight = 80;

void BM_TitleBandBlur640x80(benchmark::State& state) {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  std::vector<uint8_t> band(size_t(kWidth * kHeight * 4));
  for (size_t i = 0; i < band.size(); ++i) band[i] = i % 4 == 0 ? 255 : uint8_t(i * 13 + i / 2560);
  NSData* data = NSData::dataWithBytes_length(band.data(), band.size());
  CIContext* context = CIContext::contextWithOptions(nil);
  CIFilter* blur = CIFilter::filterWithName("CIGaussianBlur"_ns);
  blur->setValue_forKey(NSNumber::numberWithDouble(double(state.range(0))), kCIInputRadiusKey);
  std::vector<uint8_t> out(band.size());
  for (auto _ : state) {
    NSAutoreleasePool* frame = NSAutoreleasePool::new_();
    CIImage* image = CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
        data, kWidth * 4, CGSizeMake(kWidth, kHeight), kCIFormatARGB8, nullptr);
    blur->setValue_forKey(image, kCIInputImageKey);
    context->render_toBitmap_rowBytes_bounds_format_colorSpace(blur->outputImage(), out.data(), kWidth * 4,
                                                               CGRectMake(0, 0, kWidth, kHeight), kCIFormatARGB8,
                                                               nullptr);
    benchmark::DoNotOptimize(out.data());
    frame->release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  pool->release();
}
BENCHMARK(BM_TitleBandBlur640x80)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
