// CoreVideo pixel-format codes and the image-buffer keys that format descriptions carry.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// Codes are 32-bit OSType values. 32ARGB is the plain number 32, while the others are
// four-character literals, which the usual compilers pack with the first character in the highest
// byte: 'BGRA' is 0x42475241.
enum : OSType {
  kCVPixelFormatType_32ARGB = 0x00000020,
  kCVPixelFormatType_32BGRA = 'BGRA',
  kCVPixelFormatType_422YpCbCr8 = '2vuy',
  kCVPixelFormatType_422YpCbCr10 = 'v210',
};

extern const CFStringRef kCVImageBufferFieldCountKey;
extern const CFStringRef kCVImageBufferColorPrimariesKey;
extern const CFStringRef kCVImageBufferColorPrimaries_SMPTE_C;
extern const CFStringRef kCVImageBufferTransferFunctionKey;
extern const CFStringRef kCVImageBufferTransferFunction_ITU_R_709_2;
extern const CFStringRef kCVImageBufferYCbCrMatrixKey;
extern const CFStringRef kCVImageBufferYCbCrMatrix_ITU_R_601_4;
