/*
 * Offers the conversion engine through two C interfaces, the Unicode converter infos and the TEC
 * converter objects. Creation builds a TextConversion for a pair of encodings and wraps it in a
 * handle, which the caller owns until the matching dispose call. Conversions in both interfaces go
 * through one runner that checks the arguments and passes the byte counts back. The two info types
 * differ in which encoding of the mapping becomes the input.
 */
#include "TextEncodingConverter.h"
#include "UnicodeConverter.h"

#include "TextConversion.h"

using CarbonCore::TextConversion;

// The three handle types have the same content but stay distinct, so the compiler rejects a handle
// passed to the wrong function. Deleting one frees its conversion with it.
struct OpaqueTextToUnicodeInfo {
  std::unique_ptr<TextConversion> conversion;
};
struct OpaqueUnicodeToTextInfo {
  std::unique_ptr<TextConversion> conversion;
};
struct OpaqueTECObjectRef {
  std::unique_ptr<TextConversion> conversion;
};

namespace {

template <class Info>
OSStatus Create(TextEncoding from, TextEncoding to, Info** outInfo) {
  if (!outInfo) return paramErr;
  *outInfo = nullptr;
  // The caller's handle is already null here, so an unsupported pair leaves null behind and not a
  // stale pointer.
  auto conversion = TextConversion::Make(from, to);
  if (!conversion) return kTextUnsupportedEncodingErr;
  *outInfo = new Info{std::move(conversion)};
  return noErr;
}

OSStatus Run(TextConversion* conversion, ByteCount inputLength, const void* input, OptionBits flags,
             ItemCount* outOffsetCount, ByteCount outputCapacity, ByteCount* inputRead, ByteCount* outputLength,
             void* output) {
  // Cleared before the checks, so it is 0 even when the arguments are refused.
  if (outOffsetCount) *outOffsetCount = 0;
  // A null buffer is accepted when its length is 0: empty input then succeeds, and other input
  // reports a full buffer at its first segment.
  if (!conversion || (inputLength && !input) || (outputCapacity && !output)) return paramErr;
  // The engine needs references, while callers may pass null for either count; locals bridge the
  // two.
  ByteCount read = 0, written = 0;
  const OSStatus status =
      conversion->Convert(static_cast<const UInt8*>(input), inputLength, static_cast<UInt8*>(output), outputCapacity,
                          (flags & kUnicodeLooseMappingsMask) != 0, read, written);
  // Stored for failures of the conversion too. After a full buffer the caller continues at the
  // input plus this count.
  if (inputRead) *inputRead = read;
  if (outputLength) *outputLength = written;
  return status;
}

}  // namespace

OSStatus CreateTextToUnicodeInfo(ConstUnicodeMappingPtr mapping, TextToUnicodeInfo* outInfo) {
  if (!mapping) return paramErr;
  // The legacy side is the input here, and the Unicode side in the function below. The mapping
  // version is not consulted.
  return Create(mapping->otherEncoding, mapping->unicodeEncoding, outInfo);
}

OSStatus CreateUnicodeToTextInfo(ConstUnicodeMappingPtr mapping, UnicodeToTextInfo* outInfo) {
  if (!mapping) return paramErr;
  return Create(mapping->unicodeEncoding, mapping->otherEncoding, outInfo);
}

OSStatus DisposeTextToUnicodeInfo(TextToUnicodeInfo* info) {
  // Disposing nulls the caller's handle, so a second dispose of the same variable gives paramErr
  // and frees nothing twice.
  if (!info || !*info) return paramErr;
  delete *info;
  *info = nullptr;
  return noErr;
}

OSStatus DisposeUnicodeToTextInfo(UnicodeToTextInfo* info) {
  if (!info || !*info) return paramErr;
  delete *info;
  *info = nullptr;
  return noErr;
}

OSStatus ConvertFromTextToUnicode(TextToUnicodeInfo info, ByteCount sourceLength, ConstLogicalAddress source,
                                  OptionBits controlFlags, ItemCount, const ByteOffset[], ItemCount* outOffsetCount,
                                  ByteOffset[], ByteCount outputBufferLength, ByteCount* sourceRead,
                                  ByteCount* unicodeLength, UniChar unicodeOutput[]) {
  // A null info becomes a null conversion, which the runner answers with paramErr. The output size
  // is in bytes, not units: a buffer of 10 UniChars is 20.
  return Run(info ? info->conversion.get() : nullptr, sourceLength, source, controlFlags, outOffsetCount,
             outputBufferLength, sourceRead, unicodeLength, unicodeOutput);
}

OSStatus ConvertFromUnicodeToText(UnicodeToTextInfo info, ByteCount unicodeLength, const UniChar unicodeInput[],
                                  OptionBits controlFlags, ItemCount, const ByteOffset[], ItemCount* outOffsetCount,
                                  ByteOffset[], ByteCount outputBufferLength, ByteCount* inputRead,
                                  ByteCount* outputLength, LogicalAddress output) {
  return Run(info ? info->conversion.get() : nullptr, unicodeLength, unicodeInput, controlFlags, outOffsetCount,
             outputBufferLength, inputRead, outputLength, output);
}

OSStatus TECCreateConverter(TECObjectRef* outConverter, TextEncoding inputEncoding, TextEncoding outputEncoding) {
  return Create(inputEncoding, outputEncoding, outConverter);
}

OSStatus TECDisposeConverter(TECObjectRef converter) {
  if (!converter) return paramErr;
  // The handle comes by value, so the caller's variable keeps the old pointer and must not be used
  // again.
  delete converter;
  return noErr;
}

OSStatus TECConvertText(TECObjectRef converter, ConstTextPtr inputBuffer, ByteCount inputBufferLength,
                        ByteCount* actualInputLength, TextPtr outputBuffer, ByteCount outputBufferLength,
                        ByteCount* actualOutputLength) {
  // No flags are passed, so fallback mappings stay off: a character that has nothing else in the
  // target is unmappable.
  return Run(converter ? converter->conversion.get() : nullptr, inputBufferLength, inputBuffer, 0, nullptr,
             outputBufferLength, actualInputLength, actualOutputLength, outputBuffer);
}
