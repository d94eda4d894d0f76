// Conversion between UTF-16 and the byte encodings CFString offers.
#pragma once

#include "CFString.h"

#include <optional>
#include <string>

namespace CF::Encoding {

bool IsAvailable(CFStringEncoding encoding);
// Bytes of `text`; nullopt when a character has no form in the encoding.
std::optional<std::string> Encode(std::u16string_view text, CFStringEncoding encoding);
// Characters of `bytes`; nullopt when the bytes are not valid in the encoding.
std::optional<std::u16string> Decode(std::string_view bytes, CFStringEncoding encoding);
// The most bytes one UTF-16 unit can take.
CFIndex MaxBytesPerUnit(CFStringEncoding encoding);
const char* Name(CFStringEncoding encoding);

std::string ToUTF8(std::u16string_view text);    // lone surrogates become U+FFFD
std::u16string FromUTF8(std::string_view text);  // invalid sequences become U+FFFD

}  // namespace CF::Encoding
