// libFuzzer target for the movie reader: the bytes are written to a file, as a user's movie would
// be, opened, and a few frames decoded, sought and converted, scaled, into rows of exactly the
// size asked for. The first byte picks the layout and the size.
#include <QuickTime/MovieDecoder.h>
#include <Testing/FuzzInputFile.h>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  using QuickTimeEngine::PixelLayout;
  const PixelLayout layout = bytes[0] & 1 ? PixelLayout::UYVY422 : PixelLayout::ARGB32;
  const int width = 1 + ((bytes[0] >> 1) & 7) * 9, height = 1 + (bytes[0] >> 4) * 5;
  ++bytes, --size;
  auto decoder = QuickTimeEngine::MovieDecoder::Open(Testing::WriteFuzzInput(bytes, size));
  if (!decoder) return 0;
  const size_t rowBytes = size_t(width) * (layout == PixelLayout::ARGB32 ? 4 : 2);
  std::vector<uint8_t> rows(rowBytes * size_t(height));  // exact: a write past it is caught
  for (int i = 0; i < 4 && decoder->DecodeNextFrame(); ++i) decoder->ConvertFrame(layout, rows.data(), rowBytes, width, height);
  if (decoder->AdvanceTo(decoder->Duration() / 2)) decoder->ConvertFrame(layout, rows.data(), rowBytes, width, height);
  if (decoder->AdvanceTo(0)) decoder->ConvertFrame(layout, rows.data(), rowBytes, width, height);
  return 0;
}
