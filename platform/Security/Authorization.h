// Authorization Services: rights and running a tool with administrator rights.
//
// The one right this platform knows is "system.privilege.admin". A process that already runs as root holds
// it and runs tools directly; any other process asks for it through polkit's pkexec where it is installed,
// else through sudo (which asks on the terminal). A tool always starts by its absolute
// path with a clean environment: PATH of the system folders only, plus the Library root settings
// (LUMIVEX_*_LIBRARY) when no elevation takes place, so that a root caller's moved folders reach its tool.
// The tool is a child of the caller (through the elevating program when there is one): the caller waits
// for it with waitpid, as it would for the original's.
#pragma once

#include <Security/SecBase.h>

#include <cstdio>

typedef const struct AuthorizationOpaqueRef* AuthorizationRef;
typedef uint32_t AuthorizationFlags;

enum : AuthorizationFlags {
  kAuthorizationFlagDefaults = 0,
  kAuthorizationFlagInteractionAllowed = 1 << 0,
  kAuthorizationFlagExtendRights = 1 << 1,
  kAuthorizationFlagPartialRights = 1 << 2,
  kAuthorizationFlagDestroyRights = 1 << 3,
  kAuthorizationFlagPreAuthorize = 1 << 4,
};

enum : OSStatus {
  errAuthorizationSuccess = 0,
  errAuthorizationInvalidSet = -60001,
  errAuthorizationInvalidRef = -60002,
  errAuthorizationInvalidPointer = -60004,
  errAuthorizationDenied = -60005,
  errAuthorizationCanceled = -60006,
  errAuthorizationInteractionNotAllowed = -60007,
  errAuthorizationInternal = -60008,
  errAuthorizationInvalidFlags = -60011,
  errAuthorizationToolExecuteFailure = -60031,
  errAuthorizationToolEnvironmentError = -60032,
};

struct AuthorizationItem {
  const char* name;
  size_t valueLength;
  void* value;
  uint32_t flags;
};

struct AuthorizationItemSet {
  uint32_t count;
  AuthorizationItem* items;
};

typedef AuthorizationItemSet AuthorizationRights;
typedef AuthorizationItemSet AuthorizationEnvironment;

#define kAuthorizationEmptyEnvironment nullptr
#define kAuthorizationRightExecute "system.privilege.admin"

// An authorisation holding no rights yet; with rights given, AuthorizationCopyRights is applied to them.
OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization);
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

// Grants "system.privilege.admin" (errAuthorizationDenied for any other right, or when neither root nor an
// elevating program is available). With kAuthorizationFlagPreAuthorize and sudo, the password is asked now
// (sudo -v); pkexec asks when the tool is run. A dialog answered no gives errAuthorizationCanceled.
// `authorizedRights` (optional) receives a set to free with AuthorizationFreeItemSet.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* environment, AuthorizationFlags flags,
                                 AuthorizationItemSet** authorizedRights);
OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set);

// Runs `pathToTool` (absolute) with `arguments` (null-ended, argv[0] not included) with administrator
// rights. `communicationsPipe` (optional) reads the tool's standard output; the caller reads it to its end
// or closes it. errAuthorizationToolExecuteFailure when the tool cannot be started.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe);
