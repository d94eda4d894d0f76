/*
 * Turns UTF-16 text into bytes and back for one encoding id at a time. Encode and Decode switch on
 * the id: the Unicode forms, ASCII, ISO Latin 1, NextStep and the escaped ASCII form are converted
 * by hand, and other ids go to an ICU converter if IcuName knows them. Both report failure as
 * nullopt, while ToUTF8 and FromUTF8 put U+FFFD in place of what they cannot convert. The one
 * state kept between calls is the per-thread map of ICU converters. A new encoding has to be added
 * to IsAvailable, MaxBytesPerUnit and Name as well as to the conversions.
 */
#include "CFStringEncodingConverter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <map>
#include <memory>

namespace CF::Encoding {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Picks one to four bytes by the size of c; the first byte takes the top bits and each later byte
// six more. U+20AC falls in the three-byte range and gives E2 82 AC. Surrogates are not refused
// here, so callers replace them beforehand or drop the result.
void AppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Walks UTF-16 as code points; a lone surrogate comes out as itself (callers decide).
template <class F>
void ForEachCodePoint(std::u16string_view text, F&& f) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Each half carries ten bits, counted from 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      // The low half is used up; without this step it would be reported again as a lone surrogate.
      ++i;
    }
    f(c);
  }
}

void AppendUTF16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    // Leaves twenty bits to share out: 0x1F600 becomes 0xF600, which splits into 0x3D and 0x200
    // and gives D83D DE00. A value past 0x10FFFF would push the high half out of its range, so
    // both decoders check for that before calling.
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  }
}

// Strict UTF-8: overlong forms, surrogates and values past U+10FFFF are invalid.
std::optional<std::u16string> DecodeUTF8(std::string_view bytes, bool replaceInvalid) {
  std::u16string out;
  // Each byte yields at most one unit, replacements included, so this one reservation is enough.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out += char16_t(b0);
      ++i;
      continue;
    }
    // The lead byte tells how many continuation bytes follow. A stray continuation byte (0x80 to
    // 0xBF) gives -1 and fails the test for extra > 0; leads above 0xF4 could only start values
    // past U+10FFFF.
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    char32_t c = extra == 3 ? b0 & 0x07 : extra == 2 ? b0 & 0x0F : b0 & 0x1F;
    bool ok = extra > 0 && b0 <= 0xF4;
    for (int k = 1; ok && k <= extra; ++k) {
      // The sequence is cut off by the end of the input.
      if (i + k >= bytes.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (b & 0x3F);
    }
    // The smallest value each length may hold, indexed by `extra`. C0 80 decodes to 0, which is
    // below 0x80, so it is refused as overlong. `extra` can be -1, so `ok` has to be tested before
    // the table is read.
    static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      if (!replaceInvalid) return std::nullopt;
      out += kReplacement;
      // Only one byte is skipped, so decoding resumes at the very next one: E2 82 41 gives U+FFFD
      // twice and then 'A'.
      ++i;
      continue;
    }
    AppendUTF16(out, c);
    i += extra + 1;
  }
  return out;
}

std::optional<std::string> EncodeNonLossyASCII(std::u16string_view text) {
  std::string out;
  static const char* const kHex = "0123456789abcdef";
  for (char16_t u : text) {
    if (u == '\\') {
      out += "\\\\";
    } else if (u < 0x80) {
      out += char(u);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
    }
  }
  return out;
}

std::optional<std::u16string> DecodeNonLossyASCII(std::string_view bytes) {
  std::u16string out;
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) return std::nullopt;
    if (c != '\\') {
      out += char16_t(c);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '\\') {
      out += u'\\';
      ++i;
    } else if (i + 5 < bytes.size() && bytes[i + 1] == 'u') {
      char16_t v = 0;
      for (int k = 2; k < 6; ++k) {
        const int h = hexValue(bytes[i + k]);
        if (h < 0) return std::nullopt;
        v = char16_t((v << 4) | h);
      }
      out += v;
      // With the loop's own step this passes all six characters of the escape.
      i += 5;
    } else if (i + 3 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '3') {
      // The first octal digit is at most 3, which keeps the value within 0 to 255: \351 gives 3 *
      // 64 + 5 * 8 + 1 = 233, which is U+00E9.
      char16_t v = 0;
      for (int k = 1; k < 4; ++k) {
        if (bytes[i + k] < '0' || bytes[i + k] > '7') return std::nullopt;
        v = char16_t((v << 3) | (bytes[i + k] - '0'));
      }
      out += v;
      i += 3;
    } else {
      out += u'\\';  // a lone backslash stands for itself
    }
  }
  return out;
}

// The ICU converter for the legacy 8-bit encodings; one per thread, as ICU converters are not shared.
const char* IcuName(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingMacRoman: return "macintosh";
    case kCFStringEncodingWindowsLatin1: return "windows-1252";
    default: return nullptr;
  }
}

// Opens the converter on a thread's first request for the encoding and keeps it in the map, which
// closes it when the thread ends, so callers must not close it. Null means that the id has no ICU
// name or that opening failed; the slot then stays empty and the next call tries again.
UConverter* IcuConverter(CFStringEncoding encoding) {
  struct Close {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  thread_local std::map<CFStringEncoding, std::unique_ptr<UConverter, Close>> converters;
  auto& slot = converters[encoding];
  if (!slot) {
    const char* name = IcuName(encoding);
    if (!name) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &status);
    if (U_FAILURE(status)) return nullptr;
    // ICU's default is to put in a substitute character. Stopping instead gives a failure status,
    // which Encode and Decode turn into nullopt.
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    slot.reset(c);
  }
  // Clears any state left by an earlier conversion that stopped halfway.
  ucnv_reset(slot.get());
  return slot.get();
}

// NeXTSTEP Latin: ASCII below 0x80; the upper half from the NeXT character set.
constexpr char16_t kNextStepUpper[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192,
    0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021,
    0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9,
    0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD,
    0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB,
    0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD};

}  // namespace

// An id not listed here counts as available when IcuName knows it; the converter itself is not
// opened to find out.
bool IsAvailable(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingUTF8:
    case kCFStringEncodingUnicode:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
    case kCFStringEncodingUTF32:
    case kCFStringEncodingUTF32BE:
    case kCFStringEncodingUTF32LE:
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingNextStepLatin:
    case kCFStringEncodingNonLossyASCII:
      return true;
    default:
      return IcuName(encoding) != nullptr;
  }
}

// Upper bounds for sizing a buffer from a unit count: 10 units need up to 30 bytes in UTF-8. The
// default of 1 fits the single-byte sets, but unknown ids get it too, so it does not show that an
// encoding is available.
CFIndex MaxBytesPerUnit(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingUTF8: return 3;  // a surrogate pair (2 units) takes 4 bytes
    case kCFStringEncodingUnicode:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE: return 2;
    case kCFStringEncodingUTF32:
    case kCFStringEncodingUTF32BE:
    case kCFStringEncodingUTF32LE: return 4;
    case kCFStringEncodingNonLossyASCII: return 6;
    default: return 1;
  }
}

// Gives static text that callers must not free, or null for an id not listed.
const char* Name(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingMacRoman: return "Western (Mac OS Roman)";
    case kCFStringEncodingWindowsLatin1: return "Western (Windows Latin 1)";
    case kCFStringEncodingISOLatin1: return "Western (ISO Latin 1)";
    case kCFStringEncodingNextStepLatin: return "Western (NextStep)";
    case kCFStringEncodingASCII: return "Western (ASCII)";
    case kCFStringEncodingUnicode: return "Unicode (UTF-16)";
    case kCFStringEncodingUTF8: return "Unicode (UTF-8)";
    case kCFStringEncodingNonLossyASCII: return "Non-lossy ASCII";
    case kCFStringEncodingUTF16BE: return "Unicode (UTF-16BE)";
    case kCFStringEncodingUTF16LE: return "Unicode (UTF-16LE)";
    case kCFStringEncodingUTF32: return "Unicode (UTF-32)";
    case kCFStringEncodingUTF32BE: return "Unicode (UTF-32BE)";
    case kCFStringEncodingUTF32LE: return "Unicode (UTF-32LE)";
    default: return nullptr;
  }
}

std::string ToUTF8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // The swap happens before AppendUTF8, which would otherwise write a lone surrogate as three
  // bytes that DecodeUTF8 refuses.
  ForEachCodePoint(text, [&](char32_t c) { AppendUTF8(out, (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c); });
  return out;
}

// With replacement on, DecodeUTF8 never returns nullopt, so the result is dereferenced without a
// test.
std::u16string FromUTF8(std::string_view text) { return *DecodeUTF8(text, true); }

std::optional<std::string> Encode(std::u16string_view text, CFStringEncoding encoding) {
  std::string out;
  switch (encoding) {
    case kCFStringEncodingUTF8: {
      // The walk cannot stop early, so a lone surrogate is noted here and the whole output is
      // dropped at the end.
      bool ok = true;
      ForEachCodePoint(text, [&](char32_t c) {
        if (c >= 0xD800 && c <= 0xDFFF) ok = false;
        AppendUTF8(out, c);
      });
      return ok ? std::optional(out) : std::nullopt;
    }
    // The id without a stated order is written low byte first whatever the machine, with no
    // byte-order mark; Decode assumes the same order when it finds no mark.
    case kCFStringEncodingUnicode:
    case kCFStringEncodingUTF16LE:
      out.resize(text.size() * 2);
      for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = char(text[i] & 0xFF);
        out[2 * i + 1] = char(text[i] >> 8);
      }
      return out;
    case kCFStringEncodingUTF16BE:
      for (char16_t u : text) {
        out += char(u >> 8);
        out += char(u & 0xFF);
      }
      return out;
    case kCFStringEncodingUTF32:
    case kCFStringEncodingUTF32LE:
    case kCFStringEncodingUTF32BE: {
      const bool big = encoding == kCFStringEncodingUTF32BE;
      ForEachCodePoint(text, [&](char32_t c) {
        // k = 0 picks the lowest byte in little-endian order and the highest in big-endian:
        // U+1F600 gives 00 F6 01 00 or 00 01 F6 00.
        for (int k = 0; k < 4; ++k) out += char((c >> (8 * (big ? 3 - k : k))) & 0xFF);
      });
      return out;
    }
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1: {
      // In both sets a byte equals its code point, so this upper limit is the entire test.
      const char16_t limit = encoding == kCFStringEncodingASCII ? 0x80 : 0x100;
      out.reserve(text.size());
      for (char16_t u : text) {
        if (u >= limit) return std::nullopt;
        out += char(u);
      }
      return out;
    }
    case kCFStringEncodingNextStepLatin:
      for (char16_t u : text) {
        if (u < 0x80) {
          out += char(u);
          continue;
        }
        // Searches the table by value: 0x00C0 stands at index 1 and gives byte 0x81. U+FFFD only
        // fills the entries of bytes with no character, so it is never matched.
        int found = -1;
        for (int k = 0; k < 128 && found < 0; ++k)
          if (kNextStepUpper[k] == u && u != 0xFFFD) found = k;
        if (found < 0) return std::nullopt;
        out += char(0x80 + found);
      }
      return out;
    case kCFStringEncodingNonLossyASCII:
      return EncodeNonLossyASCII(text);
    default:
      break;
  }
  UConverter* converter = IcuConverter(encoding);
  if (!converter) return std::nullopt;
  // The extra 4 keep the buffer from being empty for empty text. ICU returns the length it wrote,
  // and `out` is cut to that below.
  out.resize(text.size() * 4 + 4);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter, out.data(), int32_t(out.size()), text.data(), int32_t(text.size()),
                                    &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(size_t(n));
  return out;
}

std::optional<std::u16string> Decode(std::string_view bytes, CFStringEncoding encoding) {
  std::u16string out;
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return DecodeUTF8(bytes, false);
    case kCFStringEncodingUnicode:
    case kCFStringEncodingUTF16LE:
    case kCFStringEncodingUTF16BE: {
      // Half a unit at the end cannot be read, so an odd length fails.
      if (bytes.size() % 2) return std::nullopt;
      bool big = encoding == kCFStringEncodingUTF16BE;
      size_t start = 0;
      // This holds for the id without a stated order alone: FE FF 00 41 gives 'A'. Under the ids
      // that state an order, a mark stays in the text as U+FEFF.
      if (encoding == kCFStringEncodingUnicode && bytes.size() >= 2) {  // a byte-order mark decides
        const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFE && b1 == 0xFF) big = true, start = 2;
        if (b0 == 0xFF && b1 == 0xFE) start = 2;
      }
      for (size_t i = start; i < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i + (big ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[i + (big ? 0 : 1)]);
        out += char16_t(lo | (hi << 8));
      }
      return out;
    }
    case kCFStringEncodingUTF32:
    case kCFStringEncodingUTF32LE:
    case kCFStringEncodingUTF32BE: {
      if (bytes.size() % 4) return std::nullopt;
      const bool big = encoding == kCFStringEncodingUTF32BE;
      for (size_t i = 0; i < bytes.size(); i += 4) {
        char32_t c = 0;
        // Each byte is widened to char32_t before the shift, so moving one into the top 8 bits
        // does not overflow a signed int.
        for (int k = 0; k < 4; ++k)
          c |= char32_t(static_cast<unsigned char>(bytes[i + k])) << (8 * (big ? 3 - k : k));
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        AppendUTF16(out, c);
      }
      return out;
    }
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
      out.reserve(bytes.size());
      for (char b : bytes) {
        // Plain char may be signed; without the cast, byte 0xE9 would widen to 0xFFE9.
        const auto u = static_cast<unsigned char>(b);
        if (encoding == kCFStringEncodingASCII && u >= 0x80) return std::nullopt;
        out += char16_t(u);
      }
      return out;
    case kCFStringEncodingNextStepLatin:
      for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // The table is indexed by the byte minus 0x80. Its last two entries are U+FFFD, so bytes
        // 0xFE and 0xFF decode to that and do not fail.
        out += u < 0x80 ? char16_t(u) : kNextStepUpper[u - 0x80];
      }
      return out;
    case kCFStringEncodingNonLossyASCII:
      return DecodeNonLossyASCII(bytes);
    default:
      break;
  }
  UConverter* converter = IcuConverter(encoding);
  if (!converter) return std::nullopt;
  // As in Encode, the added units keep the buffer from being empty; the failure status from the
  // stop callback marks invalid bytes.
  out.resize(bytes.size() * 2 + 2);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()),
                                  &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(size_t(n));
  return out;
}

}  // namespace CF::Encoding
