// The Folder Manager: the special folders of each domain, found (and on request created) under
// the domain's Library folder.
//
// Where the folders are, all in this one file:
//
//   domain        Library folder (root)                                   moved by
//   kUserDomain   $XDG_DATA_HOME/Lumivex/Library                          LUMIVEX_USER_LIBRARY
//                 ($XDG_DATA_HOME defaults to ~/.local/share)
//   kLocalDomain  /usr/local/share/Lumivex/Library                        LUMIVEX_LOCAL_LIBRARY
//   kSystemDomain /usr/share/Lumivex/Library                              LUMIVEX_SYSTEM_LIBRARY
//
// A variable counts when it holds an absolute path; otherwise the default is used. Each folder is a
// path below its domain's root, listed in kFolderLocations; a new folder type is a new row there.
#pragma once

#include "Files.h"

#include <string>

enum : FSVolumeRefNum {
  kOnAppropriateDisk = -32767,
  kSystemDomain = -32766,
  kLocalDomain = -32765,
  kNetworkDomain = -32764,
  kUserDomain = -32763,
  kClassicDomain = -32762,
};

enum : OSType {
  kDomainLibraryFolderType = 'dlib',
  kLogsFolderType = 'logs',
  kPreferencesFolderType = 'pref',
  kApplicationSupportFolderType = 'asup',
  kFrameworksFolderType = 'fram',
  kQuickTimeComponentsFolderType = 'wcmp',
  kCoreMediaIOPlugInsFolderType = 'cmio',      // device-abstraction-layer plug-ins
  kImageUnitsFolderType = 'iunt',              // Core Image units
  kQuartzComposerPlugInsFolderType = 'qcpi',   // Quartz Composer patches
};

enum : Boolean {
  kDontCreateFolder = 0,
  kCreateFolder = 1,
};

struct FolderDomainRoot {
  FSVolumeRefNum domain;
  const char* environmentVariable;
  const char* defaultRoot;  // null: derived from the XDG data home
};

inline constexpr FolderDomainRoot kFolderDomainRoots[] = {
    {kUserDomain, "LUMIVEX_USER_LIBRARY", nullptr},
    {kLocalDomain, "LUMIVEX_LOCAL_LIBRARY", "/usr/local/share/Lumivex/Library"},
    {kSystemDomain, "LUMIVEX_SYSTEM_LIBRARY", "/usr/share/Lumivex/Library"},
};

struct FolderLocation {
  FSVolumeRefNum domain;
  OSType folderType;
  const char* relativePath;  // below the domain's root; "" is the root itself
};

inline constexpr FolderLocation kFolderLocations[] = {
    {kUserDomain, kDomainLibraryFolderType, ""},
    {kUserDomain, kLogsFolderType, "Logs"},
    {kUserDomain, kPreferencesFolderType, "Preferences"},
    {kUserDomain, kApplicationSupportFolderType, "Application Support"},
    {kUserDomain, kFrameworksFolderType, "Frameworks"},
    {kUserDomain, kQuickTimeComponentsFolderType, "QuickTime"},
    {kLocalDomain, kDomainLibraryFolderType, ""},
    {kLocalDomain, kFrameworksFolderType, "Frameworks"},
    {kLocalDomain, kQuickTimeComponentsFolderType, "QuickTime"},
    {kSystemDomain, kDomainLibraryFolderType, ""},
    {kSystemDomain, kFrameworksFolderType, "Frameworks"},
    {kSystemDomain, kQuickTimeComponentsFolderType, "QuickTime"},
    {kUserDomain, kCoreMediaIOPlugInsFolderType, "CoreMediaIO/Plug-Ins/DAL"},
    {kLocalDomain, kCoreMediaIOPlugInsFolderType, "CoreMediaIO/Plug-Ins/DAL"},
    {kSystemDomain, kCoreMediaIOPlugInsFolderType, "CoreMediaIO/Plug-Ins/DAL"},
    {kUserDomain, kImageUnitsFolderType, "Graphics/Image Units"},
    {kLocalDomain, kImageUnitsFolderType, "Graphics/Image Units"},
    {kSystemDomain, kImageUnitsFolderType, "Graphics/Image Units"},
    {kUserDomain, kQuartzComposerPlugInsFolderType, "Graphics/Quartz Composer Plug-Ins"},
    {kLocalDomain, kQuartzComposerPlugInsFolderType, "Graphics/Quartz Composer Plug-Ins"},
    {kSystemDomain, kQuartzComposerPlugInsFolderType, "Graphics/Quartz Composer Plug-Ins"},
};

// The folder of `folderType` in the domain `vRefNum`: fnfErr when the table has no such folder or,
// with kDontCreateFolder, when it does not exist; dirNFErr when the path is taken by a file.
// kCreateFolder creates it and the folders above it.
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);

// Ours, not the Folder Manager's: the path that folder has, whether it exists or not, for saying where a
// folder could not be made; "" when the table has no such folder or the domain no root.
std::string FolderManagerPath(FSVolumeRefNum vRefNum, OSType folderType);
