// The Resource Manager: resource files are the resource forks of files (see Files.h), read whole
// when opened and written back when closed. The most recently opened file is the current one.
#pragma once

#include "Files.h"
#include "MacMemory.h"
#include "ResourceMap.h"

typedef SInt16 ResFileRefNum;
typedef SInt16 ResAttributes;

// The status of the last Resource Manager call.
OSErr ResError();

// -1 when the file cannot be opened as a resource file (ResError: fnfErr without the file, eofErr
// when it has no resource fork, mapReadErr when the fork is not a resource map). Opens are counted:
// a file opened twice is one resource file until it is closed as often.
ResFileRefNum FSpOpenResFile(const FSSpec* spec, SInt8 permission);
// Creates the file when it is missing, with its type and creator, and gives it an empty resource
// map; dupFNErr when it has a resource fork already.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
// Writes the file's changes and releases the handles of its resources.
void CloseResFile(ResFileRefNum refNum);
void UpdateResFile(ResFileRefNum refNum);
ResFileRefNum CurResFile();
void UseResFile(ResFileRefNum refNum);

// The resource of the current file only; the Resource Manager owns the handle.
Handle Get1Resource(ResType theType, ResID theID);
// The handle becomes a resource of the current file (addResFailed when the handle is one already,
// the file is read-only, or the type and id are taken).
void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name);
void GetResInfo(Handle theResource, ResID* theID, ResType* theType, Str255 name);
// A new id and, when `name` is not null, a new name.
void SetResInfo(Handle theResource, ResID theID, ConstStr255Param name);
// The handle is the caller's from now on; the resource stays in the file.
void DetachResource(Handle theResource);
// The resource leaves the file; the handle is the caller's from now on.
void RemoveResource(Handle theResource);
// The resource's handle changed: its bytes are written when the file is updated or closed.
void ChangedResource(Handle theResource);
