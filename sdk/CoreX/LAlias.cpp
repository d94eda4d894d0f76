/*
 * Wraps an Alias Manager handle and the file it leads to, kept as an FSRef in one class and as an
 * FSSpec in the other. The base class loads, stores and removes the handle as an 'alis' resource,
 * and makes paths from the GetFileRef of the derived class. The remembered file also serves as the
 * resolved state: Empty zeroes it, and the getters resolve the alias only when it doesn't name an
 * existing item. Constructing from a file fills both the handle and the remembered file, so no
 * resolving is needed at first.
 */
#include "LAlias.h"

#include "Carb_FSSpec_inlines.h"
#include "Core_FSRef_inl.h"
#include "CoreMachDebugLog.h"
#include "LFSSpec.h"
#include "T_CFString.h"

#include <cstddef>
#include <cstring>

namespace {
constexpr std::nullptr_t nil = nullptr;
}  // namespace

// LAliasBase

LAliasBase::~LAliasBase() = default;

bool LAliasBase::Construct(AliasHandle hAlias) {
  mhAlias = hAlias;
  return mhAlias != nullptr;
}

bool LAliasBase::Construct(short resID) {
  // Get1Resource looks only in the current resource file, so the right one must be current before
  // the call.
  mhAlias = reinterpret_cast<AliasHandle>(Get1Resource('alis', resID));
  VERIFY_OSERR(ResError());
  // The handle decides, not the error code: a resource that isn't found can give null while
  // ResError is still noErr.
  return mhAlias != nullptr;
}

OSErr LAliasBase::Resolve() {
  Boolean wasChanged = false;
  return ResolveWasChanged(&wasChanged);
}

bool LAliasBase::GetUnixPath(std::string& s_out_unix_path) {
  FSRef file_ref_resolved;
  // GetFileRef resolves the alias when needed, so asking for a path can change the remembered
  // file.
  if (!VERIFY(GetFileRef(file_ref_resolved))) return false;
  char path[4096];
  bool fOk;
  VERIFY(fOk=bool_FSRef_GetUnixPath(file_ref_resolved,path));
  if (fOk) s_out_unix_path = path;
  return fOk;
}

bool LAliasBase::GetUnixPath(TCFString& s_out_unix_path) {
  std::string s_utf8_unix_path;
  if (!VERIFY(GetUnixPath(s_utf8_unix_path))) return false;
  bool fOk;
  VERIFY(fOk=s_out_unix_path.SetValue(s_utf8_unix_path));
  return fOk;
}

bool LAliasBase::AddResource(short resID, ConstStr255Param name) {
  if (!mhAlias) return false;
  ::AddResource(reinterpret_cast<Handle>(mhAlias), 'alis', resID, name);
  const OSErr result = ResError();
  bool fOk;
  VERIFY(fOk = (result==noErr));
  return fOk;
}

bool LAliasBase::SetResInfo(short resID, ConstStr255Param name) {
  if (!mhAlias) return false;
  ::SetResInfo(reinterpret_cast<Handle>(mhAlias), resID, name);
  return VERIFY_OSERR(ResError()) == noErr;
}

// The handle stays in mhAlias and remains usable; from now on it is an ordinary handle that
// closing the resource file doesn't dispose of.
bool LAliasBase::DetachResource() {
  if (!mhAlias) return false;
  ::DetachResource(reinterpret_cast<Handle>(mhAlias));
  OSErr result;
  return VERIFY_OSERR(result = ResError()) == noErr;
}

bool LAliasBase::RemoveResource() {
  if (!mhAlias) return false;
  ::RemoveResource(reinterpret_cast<Handle>(mhAlias));
  OSErr result;
  return VERIFY_OSERR(result = ResError()) == noErr;
}

bool LAliasBase::RemoveResource(short resID) {
  Handle h = Get1Resource('alis', resID);
  // A missing resource is a quiet false; only a failed removal is reported.
  if (!h) return false;
  ::RemoveResource(h);
  const OSErr result = ResError();
  if (VERIFY_OSERR(result) != noErr) return false;
  DisposeHandle(h);  // removed from the file, the handle is ours
  return true;
}

// LAliasRef

LAliasRef::LAliasRef() { Empty(); }

LAliasRef::LAliasRef(AliasHandle hAlias) {
  Empty();
  LAliasBase::Construct(hAlias);
}

LAliasRef::LAliasRef(short resID) {
  Empty();
  LAliasBase::Construct(resID);
}

LAliasRef::LAliasRef(const FSRef& inRef) {
  Empty();
  Construct(inRef, nullptr);
}

// The copy shares the handle but starts unresolved, so its first getter resolves the alias anew.
LAliasRef::LAliasRef(const LAliasRef& copyOf) : LAliasBase(copyOf) { std::memset(&mRef, 0, sizeof mRef); }

LAliasRef::~LAliasRef() = default;

void LAliasRef::Empty() {
  mhAlias = nullptr;
  // A zeroed reference names no item, so IsResolved answers false until a file is set.
  std::memset(&mRef, 0, sizeof mRef);
}

bool LAliasRef::Construct(const FSRef& inRef, const FSRef* fromFile) {
  Empty();
  if (!VERIFY(bool_FSRef_IsValid(inRef))) return false;
  AliasHandle hNewAlias = nullptr;
  OSErr result;
  // With fromFile the alias also records the way from that file to the target; without it a
  // minimal alias is made.
  if (fromFile)
    VERIFY(noErr==(result=::FSNewAlias(fromFile,&inRef, &hNewAlias)));
  else
    VERIFY(noErr==(result=::FSNewAliasMinimal(&inRef,&hNewAlias)));
  if (!VERIFY((result==noErr) && LAliasBase::Construct(hNewAlias))) return false;
  // Set only once the alias exists, so a failed call leaves the object empty.
  mRef = inRef;
  return true;
}

bool LAliasRef::IsResolved() const { return bool_FSRef_IsValid(mRef); }

OSErr LAliasRef::ResolveWasChanged(Boolean* outWasChanged) {
  if (!mhAlias) return paramErr;
  Boolean wasChanged = false;
  OSErr result;
  VERIFY_OSERR(result = ::FSResolveAlias(NULL,mhAlias,&mRef,&wasChanged));
  if (outWasChanged) *outWasChanged = wasChanged;
  return result;
}

bool LAliasRef::GetFileRef(FSRef& out_file_ref) {
  // The error code is ignored because the test below decides. A remembered file that has since
  // been deleted also leads here and is searched for again.
  if (!IsResolved()) ResolveWasChanged(nullptr);
  if (!VERIFY(IsResolved())) return false;
  out_file_ref = mRef;
  return true;
}

bool LAliasRef::GetFileSpec(FSSpec& out_file_spec) {
  FSRef file_ref_resolved;
  if (!VERIFY(GetFileRef(file_ref_resolved))) return false;
  bool fOk;
  VERIFY(fOk = bool_FSRef_GetFileSpec(file_ref_resolved, out_file_spec));
  return fOk;
}

// LAliasSpec

LAliasSpec::LAliasSpec() { Empty(); }

LAliasSpec::LAliasSpec(AliasHandle hAlias) {
  Empty();
  LAliasBase::Construct(hAlias);
}

LAliasSpec::LAliasSpec(short resID) {
  Empty();
  LAliasBase::Construct(resID);
}

LAliasSpec::LAliasSpec(const FSSpec* target) {
  Empty();
  Construct(target, nullptr);
}

LAliasSpec::LAliasSpec(const LAliasSpec& copyOf) : LAliasBase(copyOf) { std::memset(&mSpec, 0, sizeof mSpec); }

LAliasSpec::~LAliasSpec() = default;

void LAliasSpec::Empty() {
  mhAlias = nullptr;
  std::memset(&mSpec, 0, sizeof mSpec);
}

bool LAliasSpec::Construct(const FSSpec* target, const FSSpec* fromFile) {
  Empty();
  // A null target becomes an empty LFSSpec, so NewAlias gets a defined record in either case.
  mSpec = target ? *target : static_cast<const FSSpec&>(LFSSpec());
  AliasHandle handle = nullptr;
  const OSErr result = ::NewAlias(fromFile, &mSpec, &handle);
  if (VERIFY_OSERR(result) != noErr) return false;
  return LAliasBase::Construct(handle);
}

bool LAliasSpec::IsResolved() const {
  const LFSSpec spec(&mSpec);
  return !spec.IsEmpty() && spec.Exists();
}

OSErr LAliasSpec::ResolveWasChanged(Boolean* outWasChanged) {
  if (!mhAlias) return paramErr;
  Boolean wasChanged = false;
  OSErr theErr;
  VERIFY_OSERR(theErr = ::ResolveAlias(nil, mhAlias, &mSpec, &wasChanged));
  if (outWasChanged) *outWasChanged = wasChanged;
  return theErr;
}

bool LAliasSpec::GetFileSpec(FSSpec& out_file_spec) {
  // The same steps as in LAliasRef::GetFileRef, with the roles exchanged: here the FSSpec is
  // remembered and GetFileRef derives the FSRef from it.
  if (!IsResolved()) ResolveWasChanged(nullptr);
  if (!VERIFY(IsResolved())) return false;
  out_file_spec = mSpec;
  return true;
}

bool LAliasSpec::GetFileRef(FSRef& out_file_ref) {
  FSSpec file_spec_resolved;
  if (!VERIFY(GetFileSpec(file_spec_resolved))) return false;
  bool fOk;
  VERIFY(fOk = bool_FSSpec_MakeFSRef(file_spec_resolved,out_file_ref));
  return fOk;
}
