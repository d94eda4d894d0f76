// Inside the platform layer: still image files decoded by FFmpeg's maintained image decoders.
// Only the formats listed here are ever handed to a decoder; the format is told by the file's own
// signature, never by its name.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace QuickTimeEngine {

struct ImageFileFormat {
  OSType fileType;   // the graphics importer's component subtype: 'PNGf', 'JPEG', 'TIFF', 'GIFf', 'BMPf'
  OSType codecType;  // the image description's codec type: 'png ', 'jpeg', 'tiff', 'gif ', 'WRLE'
  int codecID;       // FFmpeg's AVCodecID
  const char* name;
};

// Every format read.
extern const ImageFileFormat kImageFileFormats[5];

// The format whose signature the bytes begin with; null when none.
const ImageFileFormat* SniffImageFileFormat(const uint8_t* bytes, size_t size);
const ImageFileFormat* ImageFileFormatForFileType(OSType fileType);

// Images larger than this (or wider or higher than 32767, which an image description cannot hold)
// are refused before any pixel memory is taken.
constexpr int64_t kMaxImagePixels = int64_t(8192) * 8192;

// Decodes the first image of a whole file in memory into a new frame (the caller frees it with
// av_frame_free). noErr; codecBadDataErr for damaged data, codecSizeErr for images too large,
// noCodecErr when FFmpeg has no decoder for the format.
OSErr DecodeImageFile(const ImageFileFormat& format, const uint8_t* bytes, size_t size, AVFrame** outFrame);

// The pixel layout QuickTime names for the decoded image (the 'cspc' of its description):
// 'b64a' (16-bit with alpha), 'b48r' (16-bit RGB), 'b32a' (16-bit grey with alpha),
// k32ARGBPixelFormat (8-bit with alpha), else k24RGBPixelFormat.
OSType ColorSpaceOfFrame(const AVFrame* frame);

}  // namespace QuickTimeEngine
