/*
 * Makes small test pictures and encodes them to image files in memory with FFmpeg. A Picture holds
 * 0xAARRGGBB pixels; Encode has FrameOf convert it to the pixel format an encoder wants and
 * returns the bytes of a single packet. EncodeFile picks encoder and format from a file type and a
 * layout, and WriteFile puts the bytes on disk. An empty vector means that the combination is not
 * supported or that encoding failed.
 */
#include "TestImages.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <fstream>

namespace TestImages {

// Red and green on top, blue and white below. With an odd size the right and bottom parts get the
// extra pixel: width 5 splits into 2 and 3. Colours are not multiplied by alpha.
Picture Quarters(int width, int height, UInt8 alpha) {
  Picture picture{width, height, std::vector<UInt32>(size_t(width) * height)};
  const UInt32 a = UInt32(alpha) << 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      const UInt32 rgb = !bottom ? (!right ? 0xFF0000 : 0x00FF00) : (!right ? 0x0000FF : 0xFFFFFF);
      picture.argb[size_t(y) * width + x] = a | rgb;
    }
  return picture;
}

namespace {

// The caller owns the returned frame and frees it with av_frame_free.
AVFrame* FrameOf(const Picture& picture, AVPixelFormat format) {
  AVFrame* argb = av_frame_alloc();
  argb->format = AV_PIX_FMT_ARGB;
  argb->width = picture.width;
  argb->height = picture.height;
  av_frame_get_buffer(argb, 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const UInt32 p = picture.At(x, y);
      // Rows may be padded for alignment, so offsets use linesize rather than width * 4.
      UInt8* d = argb->data[0] + y * argb->linesize[0] + x * 4;
      // This format is A, R, G, B in memory on any machine, so 0x80FF0000 is stored as 80 FF 00
      // 00.
      d[0] = UInt8(p >> 24), d[1] = UInt8(p >> 16), d[2] = UInt8(p >> 8), d[3] = UInt8(p);
    }
  AVFrame* frame = av_frame_alloc();
  frame->format = format;
  frame->width = picture.width;
  frame->height = picture.height;
  av_frame_get_buffer(frame, 0);
  if (format == AV_PIX_FMT_PAL8) {
    // A palette of the picture's own colours, so that nothing is dithered.
    auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
    int colours = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        // Alpha is forced opaque. Pixels get indexes in order of first appearance, so Quarters
        // gives red 0, green 1, blue 2 and white 3. The picture must have no more than 256
        // colours.
        const UInt32 p = picture.At(x, y) | 0xFF000000;
        int i = 0;
        while (i < colours && palette[i] != p) ++i;
        if (i == colours && colours < 256) palette[colours++] = p;
        frame->data[0][y * frame->linesize[0] + x] = UInt8(i);
      }
  } else {
    // Source and target sizes are equal, so this only converts the pixel format.
    SwsContext* sws = sws_getContext(picture.width, picture.height, AV_PIX_FMT_ARGB, picture.width, picture.height,
                                     format, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    sws_scale(sws, argb->data, argb->linesize, 0, picture.height, frame->data, frame->linesize);
    sws_freeContext(sws);
  }
  av_frame_free(&argb);
  return frame;
}

std::vector<UInt8> Encode(AVCodecID id, AVPixelFormat format, const Picture& picture) {
  std::vector<UInt8> bytes;
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return bytes;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = picture.width;
  context->height = picture.height;
  context->pix_fmt = format;
  // Encoders want a time base even for a single still; its value does not affect the picture.
  context->time_base = AVRational{1, 25};
  if (id == AV_CODEC_ID_MJPEG) {
    // Makes the encoder use the fixed quality set on the frame below instead of aiming at a bit
    // rate.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->color_range = AVCOL_RANGE_JPEG;
  }
  if (avcodec_open2(context, codec, nullptr) == 0) {
    AVFrame* frame = FrameOf(picture, format);
    frame->quality = 2 * FF_QP2LAMBDA;
    AVPacket* packet = av_packet_alloc();
    // One frame in and one packet out, without flushing: this suits still-image encoders, which
    // hold no frames back.
    if (avcodec_send_frame(context, frame) == 0 && avcodec_receive_packet(context, packet) == 0)
      bytes.assign(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  avcodec_free_context(&context);
  return bytes;
}

}  // namespace

std::vector<UInt8> EncodeFile(OSType fileType, const Picture& picture, Layout layout) {
  // JPEG and GIF return nothing for these layouts rather than dropping the alpha without notice.
  const bool alpha = layout == Layout::kRGBA8 || layout == Layout::kRGBA16 || layout == Layout::kGreyAlpha16;
  switch (fileType) {
    case 'PNGf':
      switch (layout) {
        case Layout::kRGB8:
          return Encode(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, picture);
        case Layout::kRGBA8:
          return Encode(AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, picture);
        // PNG stores 16-bit samples big-endian, hence the BE formats.
        case Layout::kRGB16:
          return Encode(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB48BE, picture);
        case Layout::kRGBA16:
          return Encode(AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA64BE, picture);
        case Layout::kGreyAlpha16:
          return Encode(AV_CODEC_ID_PNG, AV_PIX_FMT_YA16BE, picture);
      }
      break;
    case 'JPEG':
      // 4:4:4 keeps chroma at full resolution, so colours do not bleed across the edges between
      // quarters.
      return alpha ? std::vector<UInt8>{} : Encode(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P, picture);
    // Only alpha matters here and for BMP: 16-bit layouts are written with 8 bits a channel.
    case 'TIFF':
      return Encode(AV_CODEC_ID_TIFF, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, picture);
    case 'GIFf':
      return alpha ? std::vector<UInt8>{} : Encode(AV_CODEC_ID_GIF, AV_PIX_FMT_PAL8, picture);
    case 'BMPf':
      return Encode(AV_CODEC_ID_BMP, alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, picture);
  }
  return {};
}

// Unlike the JPEG file above, this is 4:2:2: two neighbouring pixels share their chroma.
std::vector<UInt8> EncodeJPEGSample(const Picture& picture) {
  return Encode(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ422P, picture);
}

std::string WriteFile(const std::string& folder, const std::string& name, const std::vector<UInt8>& bytes) {
  const std::string path = folder + "/" + name;
  // The temporary stream closes at the end of the statement, so the file is complete when the path
  // is returned. The folder must already exist.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

}  // namespace TestImages
