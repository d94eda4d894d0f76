// The older POSIX path value of the file-reference classes: text only, it never touches the file
// system. It behaves as CoreUnixPath's text operations do, but that a missing extension is no report.
#pragma once

#include "UnixPathValue.h"

struct LUnixPathTraits {
  static constexpr const char* kSourceFile = "sdk/CoreX/LUnixPath.cpp";
  static constexpr const char* kNotNullCode = " code : LUnixPath_NotNull";
  static constexpr const char* kAddPathExtensionCode = " code : fOk = LUnixPath::AddPathExtension(path,in_extension)";
  static constexpr bool kReportsMissingExtension = false;
};

class LUnixPath : public UnixPathValue<LUnixPathTraits> {
public:
  LUnixPath() = default;
  explicit LUnixPath(const char* in_path) : UnixPathValue(in_path) {}
  LUnixPath(const LUnixPath&) = default;
  LUnixPath& operator=(const LUnixPath&) = default;
  ~LUnixPath() override;
};
