// The output texture's '2vuy' upload on Mesa, which has no YCbCr texture format: our upload converts
// each frame to ARGB with the frame converters and uploads that, beside the GL uploading the same
// 614,400 bytes untouched (what a native 4:2:2 format would cost), both on one headless context.
#include <LumivexCocoaUI/NSOGL_2vuy_Texture.h>
#include <OpenGL/gl.h>

#include "FastestTimeReporter.h"
#include "HeadlessGLContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

// data points into memory's heap buffer, so the two must stay together for as long as an upload
// may read the pixels.
struct Frame {
  std::vector<UInt8> memory = std::vector<UInt8>(size_t(kWidth) * 2 * kHeight);
  Q_2vuy_data data;
  Frame() {
    // Bytes stay within 16 to 239: index 6 gives 16 + 222 = 238, and index 7 wraps, 259 % 224 =
    // 35, to 51.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = UInt8(16 + (i * 37) % 224);
    data._Width = kWidth;
    data._Height = kHeight;
    data._RowBytes = size_t(kWidth) * 2;
    data._PixelData = memory.data();
    data._PixelDataSize = memory.size();
  }
};

void Ours_2vuy_TextureUpload(benchmark::State& state) {
  // Declared first and so destroyed last: the context is still current when the texture is
  // released below.
  HeadlessGLContext gl(state);
  Frame frame;
  NSOGL_2vuy_Texture* texture = NSOGL_2vuy_Texture::alloc()->initWithTextureTarget_textureWidth_textureHeight_textureData(
      GL_TEXTURE_RECTANGLE_ARB, kWidth, kHeight, &frame.data);
  for (auto _ : state) {
    texture->setTextureData(&frame.data);
    if (!texture->textureUpdate()) state.SkipWithError("upload failed");
    // GL may queue an upload and return early; waiting for it here keeps the whole transfer inside
    // the timed iteration.
    glFinish();
  }
  texture->release();
}

void GL_RawUpload(benchmark::State& state) {
  HeadlessGLContext gl(state);
  Frame frame;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    // Each four-byte BGRA texel carries two '2vuy' pixels, hence half the width: 320 x 4 x 480 =
    // 614,400 bytes, the size of the frame's memory.
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kWidth / 2, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 frame.memory.data());
    glFinish();
  }
  glDeleteTextures(1, &name);
}

void Repeated(benchmark::internal::Benchmark* b) {
  // The count of nine is repeated in the text main prints, so change both together.
  b->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Ours_2vuy_TextureUpload)->Apply(Repeated);
BENCHMARK(GL_RawUpload)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Microseconds("Ours_2vuy_TextureUpload");
  const double raw = reporter.Microseconds("GL_RawUpload");
  // With a filter that runs only one benchmark there is no pair to compare; the check also keeps
  // raw from dividing as zero.
  if (ours > 0 && raw > 0)
    std::printf("\n640 x 480 '2vuy' upload, fastest of 9 runs: converted %.1f us, raw bytes %.1f us, ratio %.2f\n",
                ours, raw, ours / raw);
  benchmark::Shutdown();
  return 0;
}
