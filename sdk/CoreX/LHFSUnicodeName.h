// A file name as the File Manager takes it (HFSUniStr255), built from every text form the file
// classes meet: UTF-8, UTF-16, wide text, Mac Roman and script-encoded Pascal strings.
//
// A name holds at most kMaxLength (254) units, so a 0 unit always follows its text; every unit after
// the text is 0. Two guard words after the record show whether something wrote past it.
#pragma once

#include <CarbonCore/Files.h>

#include <string>

class LHFSUnicodeName : public HFSUniStr255 {
public:
  typedef HFSUniStr255 superclass_t;

  enum { kMaxLength = 254 };
  enum kSpecialName { kEmptyName = 0, kDataForkName = 256, kResourceForkName = 257 };
  enum : UInt16 { kGuardWord0 = 0xBAAD, kGuardWord1 = 0xDEAD };

  // The two fork names, built when the program loads (the data fork's first).
  static const LHFSUnicodeName sDataFork;
  static const LHFSUnicodeName sResourceFork;

  // Every constructor reports "IsValid()" when what it built is not valid.
  LHFSUnicodeName();
  explicit LHFSUnicodeName(kSpecialName in_special);
  explicit LHFSUnicodeName(const unsigned short* in_file_name);
  explicit LHFSUnicodeName(const wchar_t* in_file_name);
  explicit LHFSUnicodeName(const char* in_file_name);
  LHFSUnicodeName(const unsigned char* in_pstring, short forScriptCode);
  LHFSUnicodeName(const HFSUniStr255& copyOf);
  LHFSUnicodeName(const LHFSUnicodeName& copyOf);
  LHFSUnicodeName& operator=(const HFSUniStr255& copyOf);
  LHFSUnicodeName& operator=(const LHFSUnicodeName& copyOf);
  ~LHFSUnicodeName();

  // Each first empties the name; false leaves it empty.
  bool Construct(kSpecialName in_special);
  bool Construct(const unsigned short* in_file_name);  // 0-terminated UTF-16
  bool Construct(const wchar_t* in_file_name);         // 0-terminated; each character cut to 16 bits
  bool Construct(const char* in_file_name);            // UTF-8
  bool Construct(const std::string& in_file_name);     // UTF-8
  bool Construct(const unsigned char* in_mac_roman_file_name);
  bool Construct(const unsigned char* in_pstring, short forScriptCode);
  // A name longer than kMaxLength is refused (reported, the name left empty).
  bool Construct(const HFSUniStr255& copyOf);

  void Empty();

  // UTF-8 to a name through a CFString: false for an empty result and for one longer than kMaxLength.
  static bool ConvertFileName(const std::string& in_file_name, HFSUniStr255& out_name);
  // A Pascal string in `script` (as written in the user's region) to decomposed UTF-16.
  static bool ConvertFileName(const unsigned char* in_pstring, short script, HFSUniStr255& out_name);

  bool GetUnixPath(std::string& out_file_name) const;
  bool GetUnixPath(std::wstring& out_file_name) const;

  // Equal lengths and equal units up to the length.
  static bool Identical(const HFSUniStr255* lhs, const HFSUniStr255* rhs);
  bool operator==(const HFSUniStr255& rhs) const { return Identical(this, &rhs); }

  void set_length(short in_length);
  bool NullTerminateIt();

  bool IsMarked() const { return mGuard[0] == kGuardWord0 && mGuard[1] == kGuardWord1; }
  void MarkOverflow() {
    mGuard[0] = kGuardWord0;
    mGuard[1] = kGuardWord1;
  }
  // Never looks past the units: a length beyond kMaxLength is not terminated.
  bool IsNullTerminated() const { return superclass_t::length <= kMaxLength && unicode[superclass_t::length] == 0; }
  bool IsValid() const { return IsMarked() && IsNullTerminated(); }

  UInt16 mGuard[2];

private:
  template <class Unit>
  bool CopyUnits(const Unit* in_file_name);
};
