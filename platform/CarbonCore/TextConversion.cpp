/*
 * Converts text between legacy encodings and UTF-8 or UTF-16 in two stages. Make resolves both
 * encodings and opens the ICU converters they need, and returns an object only if all of that
 * succeeds. Convert then decodes the input to code points, groups them into segments, and
 * normalizes, encodes and copies one segment after another. The ICU converters belong to the
 * object and change state during a call, so one object must not run two conversions at once.
 */
#include "TextConversion.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace CarbonCore {
namespace {

// The legacy encodings we convert, by their base, and ICU's converter for each.
struct LegacyEncoding {
  TextEncodingBase base;
  const char* icuName;
};

constexpr LegacyEncoding kLegacyEncodings[] = {
    {kTextEncodingMacRoman, "macintosh"},
    {kTextEncodingMacJapanese, "Shift_JIS"},
    {kTextEncodingMacChineseTrad, "Big5"},
    {kTextEncodingMacKorean, "EUC-KR"},
    {kTextEncodingMacGreek, "x-mac-greek"},
    {kTextEncodingMacCyrillic, "x-mac-cyrillic"},
    {kTextEncodingMacChineseSimp, "GB2312"},
    {kTextEncodingMacCentralEurRoman, "x-mac-centraleurroman"},
    {kTextEncodingMacTurkish, "x-mac-turkish"},
    {kTextEncodingMacUkrainian, "x-MacUkraine"},
    {kTextEncodingISOLatin1, "ISO-8859-1"},
    {kTextEncodingWindowsLatin1, "windows-1252"},
    {kTextEncodingUS_ASCII, "US-ASCII"},
};

enum class Form { UTF8, UTF16, Legacy };

// One end of a conversion. The name is set for legacy encodings alone and points into the constant
// table; the variant matters for Unicode alone.
struct Side {
  Form form;
  const char* icuName = nullptr;
  TextEncodingVariant variant = 0;
};

std::optional<Side> SideOf(TextEncoding encoding) {
  const TextEncodingBase base = GetTextEncodingBase(encoding);
  // The Unicode bases share this block, and the format decides between UTF-8 and UTF-16.
  // kTextEncodingMacUnicode (0x7E) lies outside it and has no table row, so it is refused.
  if (base >= kTextEncodingUnicodeDefault && base <= 0x01FF) {
    switch (GetTextEncodingFormat(encoding)) {
      case kUnicode16BitFormat: return Side{Form::UTF16, nullptr, GetTextEncodingVariant(encoding)};
      case kUnicodeUTF8Format: return Side{Form::UTF8, nullptr, GetTextEncodingVariant(encoding)};
      default: return std::nullopt;
    }
  }
  // A legacy encoding is found by its base alone; its variant and format bits are ignored.
  for (const auto& row : kLegacyEncodings)
    if (row.base == base) return Side{Form::Legacy, row.icuName, 0};
  return std::nullopt;
}

struct CloseConverter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, CloseConverter>;

ConverterPtr OpenStrict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  // ICU's default callbacks replace bad characters and carry on. The stop callbacks make it report
  // an error instead, and Decode and Encode depend on that for their statuses.
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

struct CodePoint {
  UChar32 c;
  size_t end;  // input offset just after it
};

}  // namespace

struct TextConversion::Impl {
  Side from, to;
  // Each is null unless its side is a legacy encoding; the Unicode forms are handled without a
  // converter.
  ConverterPtr decoder, encoder;
  // The normal form the output is brought to: decomposed or composed Unicode as its variant asks,
  // composed for a legacy encoding, whose tables map composed characters.
  const icu::Normalizer2* normalizer = nullptr;

  // The input's characters up to the end or the first bad element (its status in `status`).
  std::vector<CodePoint> Decode(const UInt8* input, size_t length, OSStatus& status) {
    std::vector<CodePoint> points;
    status = noErr;
    switch (from.form) {
      case Form::UTF8: {
        size_t i = 0;
        while (i < length) {
          UChar32 c;
          // Moves i past the sequence and gives a negative value for ill-formed bytes. The bytes
          // C3 A9 at offset 0 give U+00E9 with end 2.
          U8_NEXT(input, i, length, c);
          if (c < 0) {
            status = kTextMalformedInputErr;
            break;
          }
          points.push_back({c, i});
        }
        break;
      }
      case Form::UTF16: {
        const size_t units = length / 2;
        std::vector<UChar> text(units);
        // Copied because the input is a byte pointer that need not be aligned for 16-bit units.
        std::memcpy(text.data(), input, units * 2);
        size_t i = 0;
        while (i < units) {
          UChar32 c;
          U16_NEXT(text.data(), i, units, c);
          // U16_NEXT joins a valid pair into one code point, so a surrogate that is left here had
          // no partner.
          if (U_IS_SURROGATE(c)) {
            status = kTextMalformedInputErr;
            break;
          }
          // Offsets count bytes: a surrogate pair at the start of the text ends at 4.
          points.push_back({c, i * 2});
        }
        // A lone last byte is reported after the whole units are decoded: 5 bytes give two units
        // and then the error. An earlier error takes precedence.
        if (status == noErr && length % 2) status = kTextMalformedInputErr;
        break;
      }
      case Form::Legacy: {
        // A previous call may have stopped inside a multibyte sequence, and its leftover state
        // must not leak into this input.
        ucnv_resetToUnicode(decoder.get());
        const char* source = reinterpret_cast<const char*>(input);
        const char* limit = source + length;
        while (source < limit) {
          UErrorCode error = U_ZERO_ERROR;
          const UChar32 c = ucnv_getNextUChar(decoder.get(), &source, limit, &error);
          if (U_FAILURE(error)) {
            // ICU tells a well-formed sequence without a mapping from one that is illegal or cut
            // off; the two get different statuses.
            status = error == U_INVALID_CHAR_FOUND ? kTextUndefinedElementErr : kTextMalformedInputErr;
            break;
          }
          points.push_back({c, size_t(reinterpret_cast<const UInt8*>(source) - input)});
        }
        break;
      }
    }
    return points;
  }

  // One segment's bytes in the output form; kTECUnmappableElementErr when the output lacks one of its characters.
  OSStatus Encode(const icu::UnicodeString& text, bool loose, std::string& bytes) {
    bytes.clear();
    switch (to.form) {
      case Form::UTF8: text.toUTF8String(bytes); return noErr;
      case Form::UTF16:
        bytes.assign(reinterpret_cast<const char*>(text.getBuffer()), size_t(text.length()) * 2);
        return noErr;
      case Form::Legacy: {
        // Set for each segment because the converter outlives the call, and the next call may ask
        // for the other setting.
        ucnv_setFallback(encoder.get(), loose);
        // Room for the longest possible result, so the conversion below does not fail for lack of
        // space; the string is cut to the written length afterwards.
        bytes.resize(size_t(UCNV_GET_MAX_BYTES_FOR_STRING(text.length(), ucnv_getMaxCharSize(encoder.get()))));
        UErrorCode error = U_ZERO_ERROR;
        const int32_t written = ucnv_fromUChars(encoder.get(), bytes.data(), int32_t(bytes.size()), text.getBuffer(),
                                                text.length(), &error);
        if (U_FAILURE(error)) return kTECUnmappableElementErr;
        bytes.resize(size_t(written));
        return noErr;
      }
    }
    return paramErr;
  }
};

TextConversion::TextConversion(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
TextConversion::~TextConversion() = default;

std::unique_ptr<TextConversion> TextConversion::Make(TextEncoding from, TextEncoding to) {
  auto impl = std::make_unique<Impl>();
  const auto fromSide = SideOf(from), toSide = SideOf(to);
  if (!fromSide || !toSide) return nullptr;
  impl->from = *fromSide;
  impl->to = *toSide;
  if (impl->from.form == Form::Legacy && !(impl->decoder = OpenStrict(impl->from.icuName))) return nullptr;
  if (impl->to.form == Form::Legacy && !(impl->encoder = OpenStrict(impl->to.icuName))) return nullptr;

  UErrorCode error = U_ZERO_ERROR;
  // A Unicode target with neither variant leaves the normalizer null, and code points then pass
  // through as they are. The instances are ICU's shared ones and must not be deleted.
  if (impl->to.form == Form::Legacy || impl->to.variant == kUnicodeCanonicalCompVariant)
    impl->normalizer = icu::Normalizer2::getNFCInstance(error);
  else if (impl->to.variant == kUnicodeCanonicalDecompVariant)
    impl->normalizer = icu::Normalizer2::getNFDInstance(error);
  if (U_FAILURE(error)) return nullptr;
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<TextConversion>(new TextConversion(std::move(impl)));
}

OSStatus TextConversion::Convert(const UInt8* input, ByteCount inputLength, UInt8* output, ByteCount outputCapacity,
                                 bool looseMappings, ByteCount& inputRead, ByteCount& outputLength) {
  // Both counts grow after a segment has been copied, so on every return they describe whole
  // segments, whatever the status.
  inputRead = outputLength = 0;
  OSStatus decodeStatus;
  // The whole input is decoded before the first byte is written, even if the output buffer is
  // small.
  const std::vector<CodePoint> points = mImpl->Decode(input, inputLength, decodeStatus);

  // Segments end before a character that starts a new normalization unit, so that each converts
  // on its own and the input read always ends between whole characters.
  size_t start = 0;
  std::string bytes;
  while (start < points.size()) {
    // With "e" and U+0301 in UTF-8 going to MacRoman, the mark has no boundary before it and joins
    // the segment. NFC makes it U+00E9, one output byte, and the input read moves from 0 to 3. The
    // end of the input closes a segment too, so a mark passed in a later call is not joined to its
    // base.
    size_t end = start + 1;
    if (mImpl->normalizer)
      while (end < points.size() && !mImpl->normalizer->hasBoundaryBefore(points[end].c)) ++end;
    icu::UnicodeString segment;
    for (size_t i = start; i < end; ++i) segment.append(points[i].c);
    if (mImpl->normalizer) {
      UErrorCode error = U_ZERO_ERROR;
      segment = mImpl->normalizer->normalize(segment, error);
      if (U_FAILURE(error)) return kTextMalformedInputErr;
    }
    if (OSStatus status = mImpl->Encode(segment, looseMappings, bytes); status != noErr) return status;
    // Checked before copying, so a segment is never split. If even the first one does not fit,
    // both counts stay 0 and the caller needs a larger buffer to get on.
    if (outputLength + bytes.size() > outputCapacity) return kTECOutputBufferFullStatus;
    std::memcpy(output + outputLength, bytes.data(), bytes.size());
    outputLength += bytes.size();
    inputRead = points[end - 1].end;
    start = end;
  }
  // A decoding error is reported after the good text before it has been converted; the input read
  // then ends where the bad element starts.
  return decodeStatus;
}

}  // namespace CarbonCore
