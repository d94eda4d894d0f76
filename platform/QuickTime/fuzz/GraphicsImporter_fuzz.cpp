// libFuzzer target for the still image loader: the bytes go to the importer that their signature
// chooses, as a file would, and are described and drawn, scaled, into a small world of the format
// the first byte picks.
#include <QuickTime/QuickTime.h>
#include <QuickTime/ImageFileDecoder.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  const OSType formats[] = {k32ARGBPixelFormat, k2vuyPixelFormat, k24RGBPixelFormat, kYUVSPixelFormat};
  const OSType worldFormat = formats[bytes[0] & 3];
  const float scale = float((bytes[0] >> 2) + 1) / 16.0f;  // 1/16 .. 4
  ++bytes, --size;

  const QuickTimeEngine::ImageFileFormat* format = QuickTimeEngine::SniffImageFileFormat(bytes, size);
  if (!format) return 0;
  ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, format->fileType);
  if (!importer) std::abort();
  Handle data = nullptr;
  PtrToHand(bytes, &data, long(size));
  GraphicsImportSetDataHandle(importer, data);

  ImageDescriptionHandle desc = nullptr;
  if (GraphicsImportGetImageDescription(importer, &desc) == noErr) {
    if (!desc || (**desc).width <= 0 || (**desc).height <= 0) std::abort();
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 24, 32};
    if (QTNewGWorld(&world, worldFormat, &bounds, nullptr, nullptr, 0) == noErr) {
      MatrixRecord matrix;
      SetIdentityMatrix(&matrix);
      ScaleMatrix(&matrix, X2Fix(scale), X2Fix(scale), 0, 0);
      TranslateMatrix(&matrix, X2Fix(-3), X2Fix(5));
      GraphicsImportSetGWorld(importer, world, nullptr);
      GraphicsImportSetMatrix(importer, &matrix);
      GraphicsImportDraw(importer);
      DisposeGWorld(world);
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
  CloseComponent(importer);
  DisposeHandle(data);
  return 0;
}
