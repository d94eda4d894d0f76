// The one conversion engine behind the Unicode converter infos and the TEC converter objects.
#pragma once

#include "TextCommon.h"

#include <memory>

namespace CarbonCore {

class TextConversion {
public:
  // Null when either encoding is not one we convert.
  static std::unique_ptr<TextConversion> Make(TextEncoding from, TextEncoding to);
  ~TextConversion();

  // Converts whole characters (a base character with its combining marks for the Unicode forms)
  // until the input ends, the output is full or an element fails.
  OSStatus Convert(const UInt8* input, ByteCount inputLength, UInt8* output, ByteCount outputCapacity,
                   bool looseMappings, ByteCount& inputRead, ByteCount& outputLength);

private:
  struct Impl;
  explicit TextConversion(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};

}  // namespace CarbonCore
