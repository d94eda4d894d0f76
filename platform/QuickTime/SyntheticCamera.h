// Synthetic cameras: devices that need no hardware, so that machines without a camera (and the
// tests) run the sequence grabber's real path. They exist only when the environment variable
// LUMIVEX_SYNTHETIC_CAMERA asks for them, read each time the devices are listed:
//
//   a number N (1..8)            N cameras sending YUYV ('yuvs') frames
//   a list such as "uyvy,mjpeg"  one camera per entry, sending YUYV, UYVY ('2vuy') or Motion JPEG
//
// Camera k is named "Synthetic Camera" (k = 1) or "Synthetic Camera k", with the two inputs
// "<name> Bars" (vertical colour bars moving right) and "<name> Stripes" (horizontal bars moving
// down). LUMIVEX_SYNTHETIC_CAMERA_NAME, when set, names every camera alike, as cameras of one model
// are named (the listing then tells the devices apart as "<name>", "<name> #2", ...; their inputs keep
// the same names). Every frame carries its number, counted from 0 when the camera is prepared, in a band of
// 16 black or white blocks across the top (most significant bit first). Frames are as large as
// asked, within 32 x 32 .. 1920 x 1080, the width a multiple of 16; each read gives a new frame.
#pragma once

#include <CoreFoundation/MacTypes.h>

namespace QuickTimeEngine {

constexpr const char* kSyntheticCameraVariable = "LUMIVEX_SYNTHETIC_CAMERA";
constexpr const char* kSyntheticCameraNameVariable = "LUMIVEX_SYNTHETIC_CAMERA_NAME";
constexpr int kSyntheticCounterBandHeight = 16;
constexpr int kSyntheticCounterBits = 16;

// The colour (0xAARRGGBB, opaque) of pixel (x, y) of frame `frame` of input `input` (0 or 1) of a
// width x height picture.
UInt32 SyntheticCameraPixel(int input, UInt32 frame, int x, int y, int width, int height);

}  // namespace QuickTimeEngine
