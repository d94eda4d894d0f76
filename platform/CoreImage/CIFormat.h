// Pixel formats of bitmaps that Core Image reads and writes: 8 bits a component, alpha premultiplied.
#pragma once

typedef int CIFormat;
inline constexpr CIFormat kCIFormatARGB8 = 516;  // bytes A, R, G, B
inline constexpr CIFormat kCIFormatBGRA8 = 517;  // bytes B, G, R, A
inline constexpr CIFormat kCIFormatRGBA8 = 518;  // bytes R, G, B, A
