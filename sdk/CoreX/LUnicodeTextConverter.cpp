/*
 * Converts text between one legacy Mac encoding, UTF-8 and the UTF-16 of HFS names. An object
 * holds six converter handles: four tied to the legacy encoding and two that go between UTF-8 and
 * UTF-16. A constructor nulls the handles and runs an init, which disposes what is held and makes
 * both groups; each conversion then uses one handle. Conversions into a name write straight into
 * its fixed array and work out the length from the bytes written, while legacy conversions that
 * yield a string go through a buffer that grows. Failures come back as a status, and the output
 * then holds whatever was written.
 */
#include "LUnicodeTextConverter.h"

#include "CoreMachDebugLog.h"

#include <algorithm>
#include <vector>

namespace {

constexpr TextEncodingBase kUnicode20 = kTextEncodingUnicodeV2_0;
constexpr SInt32 kHFSPlusMapping = kUnicodeUseHFSPlusMapping;
// Lets a character without an exact counterpart take a near one, so text converted out and back
// need not come back the same.
constexpr OptionBits kLooseMappings = kUnicodeLooseMappingsMask;
// The converters count bytes, not units: 255 units of 2 bytes each.
constexpr ByteCount kMaxNameBytes = sizeof(HFSUniStr255::unicode);  // 510

// Nulling the handle makes a second disposal do nothing, which the failure path of the creation
// and repeated inits rely on.
void DisposeInfo(TextToUnicodeInfo& info) {
  if (info) DisposeTextToUnicodeInfo(&info);
  info = nullptr;
}
void DisposeInfo(UnicodeToTextInfo& info) {
  if (info) DisposeUnicodeToTextInfo(&info);
  info = nullptr;
}

// Runs `convert` (output buffer, its size, bytes written) with a buffer of `initial` bytes, made
// larger by `growth` each time the output is full, until the whole input fits.
template <class Convert>
OSStatus Growing(ByteCount initial, ByteCount growth, std::string& out, Convert convert) {
  // `initial` may be 0 for empty input; the loop below still makes progress then.
  std::vector<char> buffer(initial);
  OSStatus status;
  ByteCount written = 0;
  // Each pass converts again from the start of the input, so nothing from a pass that was too
  // small is kept. Growth of 0 counts as 1: without that, an empty input whose converter still
  // asked for room would loop forever at the same size.
  while ((status = convert(buffer.data(), ByteCount(buffer.size()), written)) == kTECOutputBufferFullStatus)
    buffer.resize(buffer.size() + (growth ? growth : 1));
  // Only the bytes of the last pass are taken. This also happens on an error other than a full
  // buffer, so the caller must look at the status before using the text.
  out.assign(buffer.data(), written);
  return status;
}

}  // namespace

LUnicodeTextConverter::LUnicodeTextConverter(TextEncoding textEncodingHint) {
  // The handles have no initial values of their own, and the init below starts by disposing them;
  // without this it would dispose garbage.
  InitEmpty();
  InitUnicodeTextConverter(textEncodingHint);
}

LUnicodeTextConverter::LUnicodeTextConverter(short inForScript, short inForRegion) {
  InitEmpty();
  InitUnicodeTextConverter(inForScript, inForRegion);
}

LUnicodeTextConverter::~LUnicodeTextConverter() { DisposeAll(); }

// Releases all six handles and leaves them null, so it may run before every init as well as at
// destruction.
void LUnicodeTextConverter::DisposeAll() {
  if (mUnicodeToUTF8) TECDisposeConverter(mUnicodeToUTF8);
  if (mUTF8ToUnicode) TECDisposeConverter(mUTF8ToUnicode);
  mUnicodeToUTF8 = mUTF8ToUnicode = nullptr;
  DeleteCurrentConverters();
}

// Both groups are attempted even when the first fails, so an unsupported legacy encoding still
// leaves UTF-8 and UTF-16 conversion working. The first error wins: a legacy failure hides one
// from the second group.
OSStatus LUnicodeTextConverter::InitUnicodeTextConverter(TextEncoding textEncodingHint) {
  DisposeAll();
  OSStatus status = VERIFY_OSERR(CreateTextToUnicodeConverters(textEncodingHint, mUTF8ToTextInfo, mUnicodeToTextInfo, mTextToUTF8Info, mTextToUnicodeInfo));
  const OSStatus unicodeStatus = CreateUnicodeToUnicodeConverters();
  return status != noErr ? status : unicodeStatus;
}

OSStatus LUnicodeTextConverter::InitUnicodeTextConverter(short inForScript, short inForRegion) {
  DisposeAll();
  OSStatus status = VERIFY_OSERR(CreateTextToUnicodeConverters(inForScript, inForRegion, mUTF8ToTextInfo, mUnicodeToTextInfo, mTextToUTF8Info, mTextToUnicodeInfo));
  const OSStatus unicodeStatus = CreateUnicodeToUnicodeConverters();
  return status != noErr ? status : unicodeStatus;
}

// Only forgets the handles, it does not release them: on an object that holds converters this
// would leak them.
void LUnicodeTextConverter::InitEmpty() {
  mUTF8ToTextInfo = mUnicodeToTextInfo = nullptr;
  mTextToUTF8Info = mTextToUnicodeInfo = nullptr;
  mUTF8ToUnicode = mUnicodeToUTF8 = nullptr;
}

// Releases the four legacy converters only; the UTF-8 and UTF-16 pair stays usable.
void LUnicodeTextConverter::DeleteCurrentConverters() {
  DisposeInfo(mUTF8ToTextInfo);
  DisposeInfo(mUnicodeToTextInfo);
  DisposeInfo(mTextToUTF8Info);
  DisposeInfo(mTextToUnicodeInfo);
}

OSStatus LUnicodeTextConverter::CreateTextToUnicodeConverters(TextEncoding textEncodingHint,
                                                              UnicodeToTextInfo& outUTF8ToTextInfo,
                                                              UnicodeToTextInfo& outUnicodeToTextInfo,
                                                              TextToUnicodeInfo& outTextToUTF8Info,
                                                              TextToUnicodeInfo& outTextToUnicodeInfo) {
  // Nulled first so that the cleanup at the end can tell the converters that were made from those
  // never reached. Handles the caller still holds here are lost, hence the disposal before each
  // init.
  outUTF8ToTextInfo = outUnicodeToTextInfo = nullptr;
  outTextToUTF8Info = outTextToUnicodeInfo = nullptr;

  // One mapping serves both directions: its Unicode side is decomposed UTF-8 for the first two
  // converters, its other side the base encoding of the hint, without the hint's variant or
  // format.
  UnicodeMapping mapping{CreateTextEncoding(kUnicode20, kUnicodeCanonicalDecompVariant, kUnicodeUTF8Format),
                         GetTextEncodingBase(textEncodingHint), kHFSPlusMapping};
  OSStatus status = CreateTextToUnicodeInfo(&mapping, &outTextToUTF8Info);
  VERIFY(status == noErr);
  if (status == noErr) {
    status = CreateUnicodeToTextInfo(&mapping, &outUTF8ToTextInfo);
    VERIFY(status == noErr);
  }
  if (status == noErr) {
    // Only the Unicode format changes, to 16-bit units; the legacy side and the HFS+ mapping stay
    // the same for the second pair.
    mapping.unicodeEncoding = CreateTextEncoding(kUnicode20, kUnicodeCanonicalDecompVariant, kUnicode16BitFormat);
    status = CreateTextToUnicodeInfo(&mapping, &outTextToUnicodeInfo);
    VERIFY(status == noErr);
  }
  if (status == noErr) status = CreateUnicodeToTextInfo(&mapping, &outUnicodeToTextInfo);
  // If, say, the third creation fails, the two made before it are disposed here, and the caller
  // gets four null handles with the error.
  if (status != noErr) {
    DisposeInfo(outUTF8ToTextInfo);
    DisposeInfo(outUnicodeToTextInfo);
    DisposeInfo(outTextToUTF8Info);
    DisposeInfo(outTextToUnicodeInfo);
  }
  return status;
}

OSStatus LUnicodeTextConverter::CreateTextToUnicodeConverters(short inForScript, short inForRegion,
                                                              UnicodeToTextInfo& outUTF8ToTextInfo,
                                                              UnicodeToTextInfo& outUnicodeToTextInfo,
                                                              TextToUnicodeInfo& outTextToUTF8Info,
                                                              TextToUnicodeInfo& outTextToUnicodeInfo) {
  TextEncoding textEncodingHint = kTextEncodingMacRoman;
  OSStatus status = UpgradeScriptInfoToTextEncoding(inForScript, kTextLanguageDontCare, inForRegion, nullptr,
                                                    &textEncodingHint);
  // A script and region that do not belong together give paramErr. That is reported, and the
  // script is then tried alone, with the region left open.
  if (!VERIFY(status!=paramErr))
    status = UpgradeScriptInfoToTextEncoding(inForScript, kTextLanguageDontCare, kTextRegionDontCare, nullptr,
                                             &textEncodingHint);
  // Mac Roman stands in when the script cannot be resolved, so a bad script yields working
  // converters rather than an error.
  if (status != noErr) textEncodingHint = kTextEncodingMacRoman;
  return CreateTextToUnicodeConverters(textEncodingHint, outUTF8ToTextInfo, outUnicodeToTextInfo, outTextToUTF8Info,
                                       outTextToUnicodeInfo);
}

// Writes straight into the two members, which must hold nothing by then; the inits see to that by
// disposing first. Unlike the legacy converters, this pair asks for no decomposed variant. The
// second is made even if the first fails, and the first error is returned.
OSStatus LUnicodeTextConverter::CreateUnicodeToUnicodeConverters() {
  const TextEncoding utf8Encoding = CreateTextEncoding(kTextEncodingUnicodeDefault, kUnicodeNoSubset, kUnicodeUTF8Format);
  const TextEncoding unicode16Encoding =
      CreateTextEncoding(kTextEncodingUnicodeDefault, kUnicodeNoSubset, kUnicode16BitFormat);
  OSStatus status = VERIFY_OSERR(TECCreateConverter(&mUTF8ToUnicode, utf8Encoding, unicode16Encoding));
  const OSStatus backStatus = VERIFY_OSERR(TECCreateConverter(&mUnicodeToUTF8, unicode16Encoding, utf8Encoding));
  return status != noErr ? status : backStatus;
}

OSStatus LUnicodeTextConverter::UnicodeToUTF8(const HFSUniStr255& in_name, std::string& out_utf8) {
  // The length field can claim more than the array holds; the cap keeps the read within its 255
  // units.
  const ByteCount units = std::min<ByteCount>(in_name.length, 255);
  // A UTF-16 unit takes at most 3 bytes in UTF-8, so 5 per unit leaves room to spare and no
  // growing is needed: 255 units get 1275 bytes.
  std::vector<UInt8> buffer(units * 5);
  ByteCount read = 0, written = 0;
  const OSStatus status = TECConvertText(mUnicodeToUTF8, reinterpret_cast<ConstTextPtr>(in_name.unicode), units * 2,
                                         &read, buffer.data(), buffer.size(), &written);
  VERIFY(status==noErr);
  out_utf8.assign(reinterpret_cast<const char*>(buffer.data()), written);
  return status;
}

OSStatus LUnicodeTextConverter::UTF8ToUnicode(const std::string& in_utf8, HFSUniStr255& out_name) {
  ByteCount read = 0, written = 0;
  // The output is limited to the name's array, so text that needs more than 255 units ends in an
  // error status instead of running on.
  const OSStatus status = TECConvertText(mUTF8ToUnicode, reinterpret_cast<ConstTextPtr>(in_utf8.data()), in_utf8.size(),
                                         &read, reinterpret_cast<TextPtr>(out_name.unicode), kMaxNameBytes, &written);
  VERIFY(status==noErr);
  // Bytes to units: "abc" writes 6 bytes and gives length 3. The length is set on failure too and
  // then covers only the part converted. No 0 unit is added.
  out_name.length = UInt16(written / 2);
  return status;
}

// The other two overloads end here. The output size and `written` are in bytes although the array
// is of 16-bit units, hence the halving below.
OSStatus LUnicodeTextConverter::TextToUnicode(const UInt8* text, ByteCount length, HFSUniStr255& out_name) {
  ByteCount read = 0, written = 0;
  const OSStatus status = ConvertFromTextToUnicode(mTextToUnicodeInfo, length, text, kLooseMappings, 0, nullptr,
                                                   nullptr, nullptr, kMaxNameBytes, &read, &written, out_name.unicode);
  VERIFY(status==noErr);
  out_name.length = UInt16(written / 2);
  return status;
}

OSStatus LUnicodeTextConverter::TextToUnicode(const unsigned char* in_pstring, HFSUniStr255& out_name) {
  if (!in_pstring) return TextToUnicode(nullptr, 1, out_name);  // refused by the converter, and reported
  // The first byte of a Pascal string is its length: for 3, 'a', 'b', 'c' the converter gets 3
  // bytes starting at 'a'.
  return TextToUnicode(in_pstring + 1, in_pstring[0], out_name);
}

OSStatus LUnicodeTextConverter::TextToUnicode(const std::string& in_text, HFSUniStr255& out_name) {
  return TextToUnicode(reinterpret_cast<const UInt8*>(in_text.data()), in_text.size(), out_name);
}

// Starts with five output bytes per input byte and adds one more per byte each time: 10 bytes of
// text try 50, then 60. The cast to UniChar* is only to suit the call; the converter was made for
// UTF-8 and writes bytes.
OSStatus LUnicodeTextConverter::TextToUTF8(const std::string& in_text, std::string& out_utf8) {
  return Growing(in_text.size() * 5, in_text.size(), out_utf8, [&](char* buffer, ByteCount size, ByteCount& written) {
    ByteCount read = 0;
    return ConvertFromTextToUnicode(mTextToUTF8Info, in_text.size(), in_text.data(), kLooseMappings, 0, nullptr,
                                    nullptr, nullptr, size, &read, &written, reinterpret_cast<UniChar*>(buffer));
  });
}

// Starts with one byte per unit, enough for most single-byte text. Two-byte characters can fill
// that, and the buffer then grows by the same amount: 20 units try 20 bytes, then 40.
OSStatus LUnicodeTextConverter::UnicodeToText(const HFSUniStr255& in_name, std::string& out_text) {
  const ByteCount units = std::min<ByteCount>(in_name.length, 255);
  return Growing(units, units, out_text, [&](char* buffer, ByteCount size, ByteCount& written) {
    ByteCount read = 0;
    return ConvertFromUnicodeToText(mUnicodeToTextInfo, units * 2, in_name.unicode, kLooseMappings, 0, nullptr,
                                    nullptr, nullptr, size, &read, &written, buffer);
  });
}

OSStatus LUnicodeTextConverter::UTF8ToText(const std::string& in_utf8, std::string& out_text) {
  return Growing(in_utf8.size(), in_utf8.size(), out_text, [&](char* buffer, ByteCount size, ByteCount& written) {
    ByteCount read = 0;
    // The length is in bytes, as the converter reads UTF-8 here despite the UniChar* the call
    // wants.
    return ConvertFromUnicodeToText(mUTF8ToTextInfo, in_utf8.size(), reinterpret_cast<const UniChar*>(in_utf8.data()),
                                    kLooseMappings, 0, nullptr, nullptr, nullptr, size, &read, &written, buffer);
  });
}
