// Converter objects between any two encodings that UnicodeConverter.h knows (Unicode forms included).
#pragma once

#include "TextCommon.h"

typedef struct OpaqueTECObjectRef* TECObjectRef;

OSStatus TECCreateConverter(TECObjectRef* outConverter, TextEncoding inputEncoding, TextEncoding outputEncoding);
OSStatus TECDisposeConverter(TECObjectRef converter);
// As ConvertFromTextToUnicode: the input a character at a time until the output buffer is full.
OSStatus TECConvertText(TECObjectRef converter, ConstTextPtr inputBuffer, ByteCount inputBufferLength,
                        ByteCount* actualInputLength, TextPtr outputBuffer, ByteCount outputBufferLength,
                        ByteCount* actualOutputLength);
