// Text encodings: a base (the character set), a variant and a format packed into one TextEncoding,
// and the choice of an encoding from a script and a region.
#pragma once

#include "MacErrors.h"

#include <CoreFoundation/MacTypes.h>

typedef UInt32 TextEncodingBase;
typedef UInt32 TextEncodingVariant;
typedef UInt32 TextEncodingFormat;
typedef UInt32 OptionBits;
typedef UInt32 ByteOffset;
typedef void* LogicalAddress;
typedef const void* ConstLogicalAddress;
typedef UInt8* TextPtr;
typedef const UInt8* ConstTextPtr;

enum : TextEncodingBase {
  kTextEncodingMacRoman = 0,
  kTextEncodingMacJapanese = 1,
  kTextEncodingMacChineseTrad = 2,
  kTextEncodingMacKorean = 3,
  kTextEncodingMacGreek = 6,
  kTextEncodingMacCyrillic = 7,
  kTextEncodingMacChineseSimp = 25,
  kTextEncodingMacCentralEurRoman = 29,
  kTextEncodingMacTurkish = 35,
  kTextEncodingMacUnicode = 0x7E,  // only a hint for names: "the name is already Unicode"
  kTextEncodingMacUkrainian = 0x98,
  kTextEncodingUnicodeDefault = 0x0100,
  kTextEncodingUnicodeV2_0 = 0x0103,
  kTextEncodingISOLatin1 = 0x0201,
  kTextEncodingWindowsLatin1 = 0x0500,
  kTextEncodingUS_ASCII = 0x0600,
};

// Variants of the Unicode bases: which normal form the converters deliver.
enum : TextEncodingVariant {
  kUnicodeNoSubset = 0,
  kUnicodeCanonicalDecompVariant = 2,  // every character fully decomposed (NFD)
  kUnicodeCanonicalCompVariant = 3,    // composed (NFC)
};

enum : TextEncodingFormat {
  kUnicode16BitFormat = 0,  // UTF-16 in host byte order
  kUnicodeUTF8Format = 2,
};

enum : SInt16 {
  kTextScriptDontCare = -128,
  kTextLanguageDontCare = -128,
  kTextRegionDontCare = -128,
};

// Base in bits 0-15, variant in bits 16-25, format in bits 26-31.
inline constexpr TextEncoding CreateTextEncoding(TextEncodingBase base, TextEncodingVariant variant,
                                                 TextEncodingFormat format) {
  return (base & 0xFFFF) | ((variant & 0x3FF) << 16) | ((format & 0x3F) << 26);
}
inline constexpr TextEncodingBase GetTextEncodingBase(TextEncoding encoding) { return encoding & 0xFFFF; }
inline constexpr TextEncodingVariant GetTextEncodingVariant(TextEncoding encoding) { return (encoding >> 16) & 0x3FF; }
inline constexpr TextEncodingFormat GetTextEncodingFormat(TextEncoding encoding) { return encoding >> 26; }

// The encoding of text in `script` as written in `region` (kTextRegionDontCare: the script's own
// encoding). paramErr for an unknown script, an unknown region, or a region of another script;
// the language and the font name are not consulted.
OSStatus UpgradeScriptInfoToTextEncoding(ScriptCode script, LangCode language, RegionCode region,
                                         ConstStr255Param fontName, TextEncoding* outEncoding);

// The script (and language) of a text encoding: a Mac encoding's script, smUnicodeScript for the
// Unicode hint of names. kTextUnsupportedEncodingErr for encodings that belong to no script.
// The language is kTextLanguageDontCare and the font name empty.
OSStatus RevertTextEncodingToScriptInfo(TextEncoding iEncoding, ScriptCode* oScript, LangCode* oLanguage,
                                        Str255 oFontName);
