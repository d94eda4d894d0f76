// Paragraph styles: how the lines of a paragraph are placed in a frame (CTFrame.h). Only alignment and line
// spacing are kept.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGGeometry.h>

#include <cstdint>

struct __CTParagraphStyle;
typedef const __CTParagraphStyle* CTParagraphStyleRef;

typedef uint8_t CTTextAlignment;
enum : CTTextAlignment {
  kCTTextAlignmentLeft = 0,
  kCTTextAlignmentRight = 1,
  kCTTextAlignmentCenter = 2,
  kCTTextAlignmentJustified = 3,
  kCTTextAlignmentNatural = 4,
};

typedef uint32_t CTParagraphStyleSpecifier;
enum : CTParagraphStyleSpecifier {
  kCTParagraphStyleSpecifierAlignment = 0,         // CTTextAlignment
  kCTParagraphStyleSpecifierLineSpacingAdjustment = 16,  // CGFloat, added between lines
};

struct CTParagraphStyleSetting {
  CTParagraphStyleSpecifier specifier;
  size_t valueSize;
  const void* value;
};

// A CTParagraphStyleRef, read by frames.
extern const CFStringRef kCTParagraphStyleAttributeName;

CFTypeID CTParagraphStyleGetTypeID();
// Settings of unknown specifiers or of the wrong size are passed over.
CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, size_t count);
// False for an unknown specifier or a value size that does not match.
bool CTParagraphStyleGetValueForSpecifier(CTParagraphStyleRef style, CTParagraphStyleSpecifier specifier,
                                          size_t valueBufferSize, void* valueBuffer);
