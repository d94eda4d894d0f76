// The Alias Manager: an alias record remembers an item by its path and by the identity (inode) of
// the item and of every folder on the way, so the item is found again after it or a folder above
// it was renamed or moved within its folder. Made relative to a file, it also keeps the way from
// that file, which is tried last.
//
// Resolving tries, in order: the stored path when it still leads to the same item; the same item
// followed by identity from the root down; any item now at the stored path; the relative way.
// When the item was found elsewhere the record is brought up to date and `wasChanged` set.
#pragma once

#include "Files.h"
#include "MacMemory.h"

// The record's bytes are kept big-endian; read its size and user type with the accessors.
struct AliasRecord {
  UInt8 userTypeBytes[4];
  UInt8 aliasSizeBytes[2];
};
typedef AliasRecord* AliasPtr;
typedef AliasPtr* AliasHandle;

Size GetAliasSize(AliasHandle alias);
OSType GetAliasUserType(AliasHandle alias);

// A new record for the existing item `target`, relative to `fromFile` when that is not null.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias);
OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias);
// fnfErr when the item cannot be found; paramErr for a handle that holds no alias record.
OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);

// The same with file specs.
OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias);
OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* aliasWasChanged);
