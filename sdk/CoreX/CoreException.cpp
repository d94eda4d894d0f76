/*
 * Formats a printf-style message into the exception's own buffer; a null format leaves it empty.
 */
#include "CoreException.h"

#include <cstdarg>
#include <cstdio>

CoreException::CoreException(const char* format, ...) {
  mMessage[0] = '\0';
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(mMessage, sizeof mMessage, format, args);
  va_end(args);
}
