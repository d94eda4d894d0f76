/*
 * Keeps a file name in one LFSRef and forwards questions and edits to it. Constructors and
 * assignments run through the Construct overloads; apart from the copy of another name, these
 * empty the old value first, so a failed call cannot leave an earlier path behind, and end by
 * asking IsConstructed. Constructors and assignments drop the bool that Construct returns, so
 * their callers must ask IsConstructed themselves. Failures that pass through VERIFY are reported
 * as well as returned.
 */
#include "XFileName.h"

#include "Carb_FSRef_inlines.h"
#include "CoreMachDebugLog.h"
#include "LFSSpec.h"
#include "LUnixPath.h"
#include "MAC_fopen.h"

#include <tuple>

namespace {

std::string& SharedName() {
  static auto* text = new std::string;  // one text for every name, as NameOf promises
  return *text;
}

// By value: the date's fields are packed.
std::tuple<UInt16, UInt32, UInt16> Fields(const UTCDateTime& t) { return {UInt16(t.highSeconds), UInt32(t.lowSeconds), UInt16(t.fraction)}; }

}  // namespace

// The tuple compares from the left, so high seconds decide first: {1, 0, 0} is later than {0,
// 0xFFFFFFFF, 65535}, and the fraction counts only when both seconds fields are equal.
bool LUTCDateTime::operator<(const LUTCDateTime& rhs) const { return Fields(*this) < Fields(rhs); }
bool LUTCDateTime::operator>(const LUTCDateTime& rhs) const { return Fields(*this) > Fields(rhs); }

// Construction

XFileName::XFileName() = default;
XFileName::XFileName(const char* in_unix_path) { Construct(in_unix_path); }
XFileName::XFileName(const XFileName& copyOf) { Construct(copyOf); }
// A null pointer is reported here and leaves a name without a path; assigning a null pointer
// empties the name silently.
XFileName::XFileName(const XFileName* copyOf) {
  if (VERIFY(copyOf)) Construct(*copyOf);
}
XFileName::XFileName(const LFSRef& in_ref) { Construct(in_ref); }
XFileName::XFileName(const FSRef* in_ref) { Construct(in_ref); }
XFileName::XFileName(const FSSpec& in_spec, const char* in_name) {
  in_name ? Construct(in_spec, in_name) : Construct(in_spec);
}

XFileName& XFileName::operator=(const XFileName& copyOf) {
  Construct(copyOf);
  return *this;
}
XFileName& XFileName::operator=(const XFileName* copyOf) {
  // Empty returns void, so the cast gives both branches of the conditional the same type.
  copyOf ? (void)Construct(*copyOf) : Empty();
  return *this;
}
XFileName& XFileName::operator=(const LFSRef& in_ref) {
  Construct(in_ref);
  return *this;
}
XFileName& XFileName::operator=(const FSRef* in_ref) {
  Construct(in_ref);
  return *this;
}
XFileName& XFileName::operator=(const FSSpec& in_spec) {
  Construct(in_spec);
  return *this;
}

void XFileName::Empty() { m_filename.Empty(); }

bool XFileName::Construct(const char* in_unix_path) {
  Empty();
  if (!VERIFY(m_filename.Construct(in_unix_path))) return false;
  bool fOk;
  // fOk gets its value inside VERIFY, so the macro must evaluate its argument in every build; the
  // methods below that use the same form depend on this too.
  VERIFY(fOk=IsConstructed());
  return fOk;
}

// Returns true even when copyOf has no path: copying an empty name succeeds, so the result does
// not tell whether this name is usable.
bool XFileName::Construct(const XFileName& copyOf) {
  if (this != &copyOf) m_filename.Construct(copyOf.m_filename, false);
  return true;
}

bool XFileName::Construct(const LFSRef& in_ref) {
  Empty();
  if (!in_ref.IsValid()) return false;
  m_filename.Construct(in_ref, false);
  return IsConstructed();
}

bool XFileName::Construct(const FSRef* in_ref) {
  Empty();
  if (!m_filename.Construct(in_ref)) return false;
  return IsConstructed();
}

bool XFileName::Construct(const FSRef* parent, const char* relative) {
  Empty();
  if (!parent || !relative) return false;
  FSRef found;
  // The child is resolved to an FSRef before m_filename sees it, so a name that cannot be found
  // leaves this one empty.
  if (!FSRef_ConstructFromParentAndRelativeName(found, parent, relative)) return false;
  if (!m_filename.Construct(&found)) return false;
  return IsConstructed();
}

bool XFileName::Construct(const FSSpec& in_spec) {
  Empty();
  if (!m_filename.Construct(in_spec)) return false;
  return IsConstructed();
}

bool XFileName::Construct(const FSSpec& in_spec, const char* in_name) {
  Empty();
  if (!m_filename.Construct(in_spec, in_name)) return false;
  return IsConstructed();
}

// Queries and edits

const char* XFileName::NameOf() const {
  // Two calls return the same pointer, so printing a.NameOf() and b.NameOf() in one statement
  // shows one path twice; copy the first text before asking for the second.
  std::string& text = SharedName();
  if (!m_filename.GetUnixPath(text)) text.clear();  // never the path of the name asked before
  return text.c_str();
}

bool XFileName::GetUnixPath(std::string& out_unix_path) const { return m_filename.GetUnixPath(out_unix_path); }

bool XFileName::GetUnixPath(LUnixPath& out_unix_path) const { return m_filename.GetUnixPath(out_unix_path); }

bool XFileName::GetJustName(std::string& s_unix_name) const {
  bool fOk;
  VERIFY(fOk = m_filename.GetJustName(s_unix_name));
  return fOk;
}

bool XFileName::FileExists() const { return m_filename.FileExists(); }

bool XFileName::GetDateTimeModified(LUTCDateTime& out_time) const { return m_filename.GetDateTimeModified(out_time); }

bool XFileName::GetDateTimeCreated(LUTCDateTime& out_time) const { return m_filename.GetDateTimeCreated(out_time); }

bool XFileName::IsNewerThan(const XFileName& rhs) const {
  LUTCDateTime our_time, their_time;
  if (!VERIFY(GetDateTimeModified(our_time) && rhs.GetDateTimeModified(their_time))) return false;
  // Dates that are neither less nor greater are equal, and then IsNewerThan and IsOlderThan both
  // answer false. Past this line, not older means newer: low seconds 100 against 90 gives true
  // here and false in IsOlderThan. False can also mean that a date could not be read.
  if (!(our_time < their_time) && !(our_time > their_time)) return false;
  return !(our_time < their_time);
}

bool XFileName::IsOlderThan(const XFileName& rhs) const {
  LUTCDateTime our_time, their_time;
  if (!VERIFY(GetDateTimeModified(our_time) && rhs.GetDateTimeModified(their_time))) return false;
  if (!(our_time < their_time) && !(our_time > their_time)) return false;
  return !(our_time > their_time);
}

bool XFileName::GetFileTypeCreator(OSType& out_type, OSType& out_code) const {
  bool fOk;
  VERIFY(fOk=m_filename.GetFileTypeCreator(out_type, out_code));
  return fOk;
}

bool XFileName::SetFileTypeCreator(OSType in_type, OSType in_code) {
  bool fOk;
  VERIFY(fOk=m_filename.SetFileTypeCreator(in_type, in_code));
  return fOk;
}

bool XFileName::DeleteFile() const {
  LFSRef non_const(m_filename);
  bool fOk;
  VERIFY(fOk=non_const.FileDelete());
  return fOk;
}

bool XFileName::RenameFile(const char* in_filename) const {
  LFSRef non_const(m_filename);
  bool fOk;
  VERIFY(fOk=non_const.RenameFile(in_filename));
  return fOk;
}

bool XFileName::AddExtension(const char* in_extension) {
  bool fOk;
  VERIFY(fOk=m_filename.AddExtension(in_extension));
  return fOk;
}

bool XFileName::ReplaceExtension(const char* in_extension) {
  bool fOk;
  VERIFY(fOk=m_filename.ReplaceExtension(in_extension));
  return fOk;
}

bool XFileName::ReplaceJustName(const char* in_filename) {
  bool fOk;
  VERIFY(fOk=m_filename.ReplaceJustName(in_filename));
  return fOk;
}

bool XFileName::ReplaceFolder(const XFileName& new_folder) {
  bool fOk;
  VERIFY(fOk=m_filename.ReplaceFolder(new_folder.m_filename));
  return fOk;
}

bool XFileName::GetParentFolder(XFileName& out_folder) const {
  bool fOk;
  VERIFY(fOk = m_filename.GetParentFolder(out_folder.m_filename));
  return fOk;
}

bool XFileName::GetSystemRepresentation(LFSRef& out_file_ref) const {
  out_file_ref.Construct(m_filename, false);
  // Only the caller's copy is normalized, and its validity is checked afterwards because that is
  // the reference handed out.
  out_file_ref.Normalize();
  bool fOk;
  VERIFY(fOk = out_file_ref.IsValid());
  return fOk;
}

bool XFileName::GetSystemRepresentation(LUnixPath& out_unix_path) const {
  bool fOk;
  VERIFY(fOk = m_filename.GetUnixPath(out_unix_path));
  return fOk;
}

bool XFileName::GetSystemRepresentation(FSSpec& out_file_spec) const {
  bool fOk;
  VERIFY(fOk = m_filename.GetFileSpec(out_file_spec));
  return fOk;
}

bool XFileName::IsConstructed() const {
  // Portable names need only a path: a spec cannot hold every name (at most 63 bytes).
  LUnixPath path;
  // IsValid alone does not suffice: the path is really built, then thrown away, to prove that the
  // reference can give one.
  return m_filename.IsValid() && m_filename.GetUnixPath(path);
}

FILE* XFileName::fopen(const char* open_mode) const {
  // An FSSpec holds at most 63 bytes of name and would cut a longer one: that is another file.
  std::string name;
  // size() counts bytes, not characters: 63 pass, 64 are refused before a spec is asked for.
  if (!VERIFY(m_filename.GetJustName(name)) || !VERIFY(name.size()<=63)) return nullptr;
  FSSpec theSpec;
  if (!VERIFY(GetSystemRepresentation(theSpec))) return nullptr;
  FILE* file;
  VERIFY(file = MAC_fopen(theSpec,open_mode,'BINA','BINA'));
  return file;
}
