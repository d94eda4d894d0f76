// Converters between one legacy 8-bit (or two-byte) Mac encoding, UTF-8 and the UTF-16 of HFS names.
// Text coming from the legacy encoding is delivered canonically decomposed, as HFS+ keeps names.
#pragma once

#include <CarbonCore/Files.h>
#include <CarbonCore/TextEncodingConverter.h>
#include <CarbonCore/UnicodeConverter.h>

#include <string>

class LUnicodeTextConverter {
public:
  explicit LUnicodeTextConverter(TextEncoding textEncodingHint);
  LUnicodeTextConverter(short inForScript, short inForRegion);
  LUnicodeTextConverter(const LUnicodeTextConverter&) = delete;
  LUnicodeTextConverter& operator=(const LUnicodeTextConverter&) = delete;
  ~LUnicodeTextConverter();

  // Both replace any converters held before.
  OSStatus InitUnicodeTextConverter(TextEncoding textEncodingHint);
  OSStatus InitUnicodeTextConverter(short inForScript, short inForRegion);
  void InitEmpty();
  void DeleteCurrentConverters();

  // The four legacy converters of one encoding, all made or none (each argument is nulled on failure).
  static OSStatus CreateTextToUnicodeConverters(TextEncoding textEncodingHint, UnicodeToTextInfo& outUTF8ToTextInfo,
                                                UnicodeToTextInfo& outUnicodeToTextInfo,
                                                TextToUnicodeInfo& outTextToUTF8Info,
                                                TextToUnicodeInfo& outTextToUnicodeInfo);
  static OSStatus CreateTextToUnicodeConverters(short inForScript, short inForRegion,
                                                UnicodeToTextInfo& outUTF8ToTextInfo,
                                                UnicodeToTextInfo& outUnicodeToTextInfo,
                                                TextToUnicodeInfo& outTextToUTF8Info,
                                                TextToUnicodeInfo& outTextToUnicodeInfo);
  OSStatus CreateUnicodeToUnicodeConverters();

  OSStatus UnicodeToUTF8(const HFSUniStr255& in_name, std::string& out_utf8);
  OSStatus UTF8ToUnicode(const std::string& in_utf8, HFSUniStr255& out_name);
  OSStatus TextToUnicode(const unsigned char* in_pstring, HFSUniStr255& out_name);
  OSStatus TextToUnicode(const std::string& in_text, HFSUniStr255& out_name);
  // These three grow their output until the whole input fits.
  OSStatus TextToUTF8(const std::string& in_text, std::string& out_utf8);
  OSStatus UnicodeToText(const HFSUniStr255& in_name, std::string& out_text);
  OSStatus UTF8ToText(const std::string& in_utf8, std::string& out_text);

  UnicodeToTextInfo mUTF8ToTextInfo;
  UnicodeToTextInfo mUnicodeToTextInfo;
  TextToUnicodeInfo mTextToUTF8Info;
  TextToUnicodeInfo mTextToUnicodeInfo;
  TECObjectRef mUTF8ToUnicode;
  TECObjectRef mUnicodeToUTF8;

private:
  void DisposeAll();
  OSStatus TextToUnicode(const UInt8* text, ByteCount length, HFSUniStr255& out_name);
};
