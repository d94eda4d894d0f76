// The exception the string classes throw: a message of at most 2,047 characters, held by value so
// that it can be thrown when memory has run out.
#pragma once

class CoreException {
public:
  static constexpr unsigned long kMessageSize = 2048;

  explicit CoreException(const char* format, ...) __attribute__((format(printf, 2, 3)));

  char mMessage[kMessageSize];  // read by the catcher
};
