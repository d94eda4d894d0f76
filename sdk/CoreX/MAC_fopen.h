// C streams on files named by a file spec, a reference or a file name, stamped with a Mac file type
// and creator. The third argument is always the creator, the fourth the file type.
#pragma once

#include <CarbonCore/Files.h>

#include <cstdio>

class LFSRef;
class XFileName;

// With `outResFile`, the file's resource fork is opened as a resource file too (created with the
// file when the mode has no "r"); the caller closes both. Null when either cannot be opened.
FILE* MAC_fopen(const FSSpec& spec, const char* mode, OSType creator, OSType fileType, short* outResFile = nullptr);
FILE* fopen(const FSSpec& spec, const char* mode, OSType creator, OSType fileType);
FILE* fopen(const LFSRef& file, const char* mode, OSType creator, OSType fileType);
FILE* fopen(const XFileName& file, const char* mode, OSType creator, OSType fileType);
// This road opens no resource file: `*outResFile` is -1.
FILE* MAC_fopen(const LFSRef& file, const char* mode, OSType creator, OSType fileType, short* outResFile);
FILE* MAC_fopen(const XFileName& file, const char* mode, OSType creator, OSType fileType, short* outResFile);
