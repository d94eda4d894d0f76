// File Manager steps shared by the file reference classes.
#pragma once

#include "Core_FSRef_inl.h"
#include "LHFSUnicodeName.h"
#include "LUnixPath.h"

#include <cstring>
#include <string>

// One catalog call delivers both the parent and the name. The encoding hint it also reads into
// info is dropped.
inline OSErr FSRef_GetParentAndRelativeName(const FSRef& fileRef, FSRef& parentRef, HFSUniStr255& name) {
  FSCatalogInfo info;
  return FSGetCatalogInfo(&fileRef, kFSCatInfoTextEncoding, &info, &name, nullptr, &parentRef);
}

inline OSErr FSRef_GetDateTimeModified(const FSRef& fileRef, UTCDateTime& out) {
  FSCatalogInfo info;
  const OSErr err = FSGetCatalogInfo(&fileRef, kFSCatInfoContentMod, &info, nullptr, nullptr, nullptr);
  // A failed call leaves the caller's value as it was.
  if (err == noErr) out = info.contentModDate;
  return err;
}

inline OSErr FSRef_GetDateTimeCreated(const FSRef& fileRef, UTCDateTime& out) {
  FSCatalogInfo info;
  const OSErr err = FSGetCatalogInfo(&fileRef, kFSCatInfoCreateDate, &info, nullptr, nullptr, nullptr);
  if (err == noErr) out = info.createDate;
  return err;
}

inline bool bool_FSRef_GetFinderInfo(const FSRef& fileRef, FileInfo& out) {
  FSCatalogInfo info;
  const OSErr err = FSGetCatalogInfo(&fileRef, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
  if (!VERIFY(err==noErr)) return false;
  // The catalog record holds the Finder information as plain bytes, hence the copy instead of an
  // assignment.
  std::memcpy(&out, info.finderInfo, sizeof out);
  return true;
}

inline bool bool_FSRef_SetFinderInfo(const FSRef& fileRef, const FileInfo& in) {
  // The mask below limits the write to the Finder information, so the zeroed remainder of info
  // does not reach the file. The whole FileInfo is replaced: to change one flag, read it first
  // with bool_FSRef_GetFinderInfo.
  FSCatalogInfo info{};
  std::memcpy(info.finderInfo, &in, sizeof in);
  return FSSetCatalogInfo(&fileRef, kFSCatInfoFinderInfo, &info) == noErr;
}

inline bool bool_FSRef_RenameUnicode(const FSRef& fileRef, const HFSUniStr255& name, FSRef* newRef) {
  const OSErr err = FSRenameUnicode(&fileRef, name.length, name.unicode, kTextEncodingMacUnicode, newRef);
  return VERIFY(err==noErr);
}

// The deepest existing folder of the path and the rest below it: every folder on the way is
// tried, the last one that exists wins. False when none exists.
inline bool bool_FSRef_MakeLatentFromPath(const char* in_unix_path, FSRef& out_ref, std::string& out_latent_path) {
  if (!in_unix_path) return false;
  LUnixPath path(in_unix_path);
  std::string base, rest;
  bool found = false, out_is_directory = false;
  for (bool more = path.GetFirstPair(base, rest); more; more = path.GetNextPair(base, rest)) {
    FSRef ref;
    Boolean isDirectory = false;
    // A prefix that cannot be resolved is skipped and does not end the walk. Both outputs are set
    // together on a match, so the reference and the rest come from the same pair.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(base.c_str()), &ref, &isDirectory) != noErr) continue;
    out_ref = ref;
    out_latent_path = rest;
    out_is_directory = isDirectory;
    found = true;
  }
  if (found) VERIFY(out_is_directory);
  return found;
}

// Answers an error code, where success is noErr (0), while the overload below answers true for
// success; the type of the third argument picks between them.
inline OSErr FSRef_ConstructFromParentAndRelativeName(FSRef& out_Ref, const FSRef* parent, const HFSUniStr255& relative) {
  return FSMakeFSRefUnicode(parent, relative.length, relative.unicode, kTextEncodingMacUnicode, &out_Ref);
}

// The existing item `relative_path` (one name, UTF-8) inside `parent`.
inline bool FSRef_ConstructFromParentAndRelativeName(FSRef& out_Ref, const FSRef* parent, const char* relative_path) {
  LHFSUnicodeName relative;
  // The null test comes first so that Construct is never called without a name.
  if (!VERIFY(relative_path && relative.Construct(relative_path))) return false;
  OSErr result;
  return VERIFY(noErr==(result = FSRef_ConstructFromParentAndRelativeName(out_Ref, parent, relative)));
}
