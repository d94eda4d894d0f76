// The frame operations run with each row set the CPU has give the bytes they give with the C rows: the
// row-set choice, the coalescing of unpadded rows and the row pointers of padded frames and of tails
// that no vector step covers.
#include <CoreG/Q_2vuy_data.h>
#include <CoreG/Q_2vuy_row.h>
#include <CoreG/namespace_CoreGraphics_MaskContext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Q_2vuy_row;

namespace {

void Randomise(UInt8* bytes, size_t size, std::mt19937& random) {
  for (size_t i = 0; i < size; ++i) bytes[i] = UInt8(random());
}

// Frames A, B and the output over test-owned memory (padding and a guard after the last row included),
// an ARGB bitmap, a grey mask and an ARGB world of the frame size, all random.
struct Scene {
  static constexpr size_t kGuard = 64;
  std::vector<UInt8> memoryA, memoryB, memoryOut;
  Q_2vuy_data a, b, out;
  CoreGraphics::BitmapContext bitmap;
  CoreGraphics::MaskContext mask;
  QGWorld world;

  Scene(int width, int height, size_t rowBytes) {
    std::mt19937 random(unsigned(width * 1000 + height));
    Q_2vuy_format format;
    format._Width = SInt16(width);
    format._Height = SInt16(height);
    format._RowBytes = rowBytes;
    const std::pair<Q_2vuy_data*, std::vector<UInt8>*> frames[] = {{&a, &memoryA}, {&b, &memoryB}, {&out, &memoryOut}};
    for (auto [frame, memory] : frames) {
      memory->resize(rowBytes * size_t(height) + kGuard);
      Randomise(memory->data(), memory->size(), random);
      frame->SetFormat(format);
      frame->_PixelData = memory->data();
      frame->_PixelDataSize = rowBytes * size_t(height);
    }
    bitmap.Construct(width, height, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr);
    Randomise(bitmap.mImageDataBytes, bitmap.mImageDataSize, random);
    mask.Construct(width, height);
    Randomise(mask.mImageDataBytes, mask.mImageDataSize, random);
    world.Construct(SInt16(width), SInt16(height), k32ARGBPixelFormat);
    PixMapHandle pixMap = world.GetPixMap();
    Randomise(reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap)), size_t(GetPixRowBytes(pixMap)) * size_t(height), random);
  }

  // Everything an operation may write.
  std::vector<UInt8> Written() const {
    std::vector<UInt8> bytes(memoryOut);
    bytes.insert(bytes.end(), bitmap.mImageDataBytes, bitmap.mImageDataBytes + bitmap.mImageDataSize);
    return bytes;
  }
};

// The first byte where two results differ, -1 where they do not (a whole frame is too much to print).
long FirstDifference(const std::vector<UInt8>& x, const std::vector<UInt8>& y) {
  if (x.size() != y.size()) return 0;
  const auto mismatch = std::mismatch(x.begin(), x.end(), y.begin());
  return mismatch.first == x.end() ? -1 : long(mismatch.first - x.begin());
}

struct Operation {
  const char* name;
  std::function<void(Scene&)> run;
};

Q_2vuy_data::LevelsTable Inverted() {
  Q_2vuy_data::LevelsTable levels;
  for (int i = 0; i < 256; ++i) levels.mTable[i] = UInt16(255 - i);
  return levels;
}

const Operation kOperations[] = {
    {"to ARGB", [](Scene& s) { s.a.CopyPixelsTo(s.bitmap); }},
    {"from ARGB", [](Scene& s) { s.out.CopyPixelsFrom(s.bitmap, false); }},
    {"from ARGB with alpha", [](Scene& s) { s.out.CopyPixelsFrom(s.bitmap, true); }},
    {"from a world", [](Scene& s) { s.out.CopyPixelsFrom(s.world, false); }},
    {"from a world with alpha", [](Scene& s) { s.out.CopyPixelsFrom(s.world, true); }},
    {"cross-fade", [](Scene& s) { s.out.CopyPixelsFrom(s.a, s.b, 0.3f); }},
    {"left-to-right wipe", [](Scene& s) { s.out.WipeLeftToRightPixelsFrom(s.a, s.b, 0.4f); }},
    {"two-up band", [](Scene& s) { s.out.WipeTwoUpPixelsFrom(s.a, s.b, s.bitmap, 0.5f); }},
    {"picture in picture", [](Scene& s) { s.out.WipePIPPixelsFrom(s.a, s.b, 0.6f, 0.7f); }},
    {"mask wipe", [](Scene& s) { s.out.WipePixelsFrom(s.a, s.b, s.mask, 0.4f); }},
    {"levels", [](Scene& s) { s.out.CopyPixelsFrom(s.a, Inverted()); }},
    {"equalisation",
     [](Scene& s) {
       Q_2vuy_data::EqualizationTable equalization;
       s.out.CopyPixelsFrom(s.a, Inverted(), equalization);  // learns from A
       s.out.CopyPixelsFrom(s.b, Inverted(), equalization);  // maps B with what it learnt
     }},
};

// Widths around the vector steps (70 leaves a tail for every one, 6 is all tail), padded and unpadded
// rows (unpadded frames cross-fade as one long row).
struct Geometry {
  int width, height;
  size_t rowBytes;
} const kGeometries[] = {{70, 10, 152}, {64, 8, 128}, {6, 4, 12}, {18, 6, 36}};

std::vector<RowSet> VectorSets() {
  std::vector<RowSet> sets;
#ifdef Q_2VUY_ROW_X86
  sets.push_back(kRowSetSSE2);
  if (BestRowSet() == kRowSetAVX2) sets.push_back(kRowSetAVX2);
#endif
  return sets;
}

class Q_2vuy_dataRowSets : public testing::TestWithParam<RowSet> {
 protected:
  void TearDown() override { ResetRowSetForTesting(); }
};

}  // namespace

TEST_P(Q_2vuy_dataRowSets, FrameOperationsGiveTheBytesOfTheCRows) {
  for (const Geometry& g : kGeometries) {
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(std::string(op.name) + ", " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                   ", row bytes " + std::to_string(g.rowBytes));
      Scene withC(g.width, g.height, g.rowBytes), withSet(g.width, g.height, g.rowBytes);
      ASSERT_EQ(FirstDifference(withC.Written(), withSet.Written()), -1);
      ForceRowSetForTesting(kRowSetC);
      op.run(withC);
      ForceRowSetForTesting(GetParam());
      op.run(withSet);
      EXPECT_EQ(FirstDifference(withSet.Written(), withC.Written()), -1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVectorSet, Q_2vuy_dataRowSets, testing::ValuesIn(VectorSets()),
                         [](const testing::TestParamInfo<RowSet>& info) {
                           return std::string(info.param == kRowSetSSE2 ? "SSE2" : "AVX2");
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Q_2vuy_dataRowSets);  // a CPU with C rows only
