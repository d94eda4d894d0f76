// Conversion between one legacy text encoding and Unicode (UTF-8 or UTF-16), in both directions.
#pragma once

#include "TextCommon.h"

typedef struct OpaqueTextToUnicodeInfo* TextToUnicodeInfo;
typedef struct OpaqueUnicodeToTextInfo* UnicodeToTextInfo;

enum : SInt32 {
  kUnicodeUseLatestMapping = -1,
  kUnicodeUseHFSPlusMapping = 4,
};

struct UnicodeMapping {
  TextEncoding unicodeEncoding;
  TextEncoding otherEncoding;
  SInt32 mappingVersion;
};
typedef const UnicodeMapping* ConstUnicodeMappingPtr;

enum : OptionBits {
  kUnicodeLooseMappingsMask = 0x20,  // accept the converters' one-way (fallback) mappings
};

// kTextUnsupportedEncodingErr when either side is not an encoding we convert.
OSStatus CreateTextToUnicodeInfo(ConstUnicodeMappingPtr mapping, TextToUnicodeInfo* outInfo);
OSStatus CreateUnicodeToTextInfo(ConstUnicodeMappingPtr mapping, UnicodeToTextInfo* outInfo);
OSStatus DisposeTextToUnicodeInfo(TextToUnicodeInfo* info);  // nulls *info
OSStatus DisposeUnicodeToTextInfo(UnicodeToTextInfo* info);

// Both convert as much of the input as fits into `outputBufferLength` bytes, a character at a time:
// kTECOutputBufferFullStatus when the rest does not fit (the output so far is kept),
// kTextMalformedInputErr for input that is not valid in its encoding, kTECUnmappableElementErr for a
// character the other side lacks. `*sourceRead` and `*outputLength` count bytes. Offset arrays are
// not kept: `*outOffsetCount` is set to 0.
OSStatus ConvertFromTextToUnicode(TextToUnicodeInfo info, ByteCount sourceLength, ConstLogicalAddress source,
                                  OptionBits controlFlags, ItemCount offsetCount, const ByteOffset offsetArray[],
                                  ItemCount* outOffsetCount, ByteOffset outOffsetArray[],
                                  ByteCount outputBufferLength, ByteCount* sourceRead, ByteCount* unicodeLength,
                                  UniChar unicodeOutput[]);
OSStatus ConvertFromUnicodeToText(UnicodeToTextInfo info, ByteCount unicodeLength, const UniChar unicodeInput[],
                                  OptionBits controlFlags, ItemCount offsetCount, const ByteOffset offsetArray[],
                                  ItemCount* outOffsetCount, ByteOffset outOffsetArray[],
                                  ByteCount outputBufferLength, ByteCount* inputRead, ByteCount* outputLength,
                                  LogicalAddress output);
