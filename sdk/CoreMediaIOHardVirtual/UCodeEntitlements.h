// What the host process that loaded us may do: its signing identifier and its sandbox
// entitlements, read once when the module loads.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

class UCodeEntitlements {
public:
  UCodeEntitlements() = default;
  UCodeEntitlements(const UCodeEntitlements&) = delete;
  UCodeEntitlements& operator=(const UCodeEntitlements&) = delete;
  virtual ~UCodeEntitlements();

  // The process-wide instance, read from the host's signature at load.
  static UCodeEntitlements sEntitlements;

  // Reads the host's signature; true when an entitlements dictionary was found.
  bool Construct();

  // The dictionary of an entitlements blob (FA DE 71 71, big-endian length, XML property list),
  // owned by the caller; null for a blob that is short, mislabelled or does not hold a dictionary.
  static CFDictionaryRef copyEntitlementsDictionaryFromBlobData(CFDataRef blob);

  // The value of a key, retained for the caller; null without entitlements or without the key.
  CFTypeRef CopyEntitlementKeyValue(CFStringRef key) const;
  bool HasEntitlementAndBooleanValueIsTrue(CFStringRef key) const;
  void SetSignedBundleID(CFStringRef identifier);
  // Takes ownership of the dictionary (or null) and works out the sandbox flags from it.
  void SetCodeSignedEntitlementsCopy(CFDictionaryRef entitlements);
  // A signature that exists but cannot be read: the host counts as sandboxed without entitlements.
  void SetCodeSignatureUnreadable();

  bool HasAccessToAllEntitlements() const;
  bool HasActiveSecuritySandbox() const;
  bool HasAccessToPrinting() const;
  bool HasAccessToNetworkServer() const;
  bool HasAccessToNetworkClient() const;
  bool HasAccessToCameraDevice() const;
  bool HasActiveSecurityBookmarksAppScope() const;
  // The identifier, retained for the caller, or null.
  CFStringRef CopySignedBundleID() const;

  static bool IsSystemLionWithSandboxOrLater();

private:
  bool HasAccessToEntitlement(CFStringRef key) const;
  void UpdateAccessFlags();

  CFDictionaryRef mSigningInformation = nullptr;
  CFDictionaryRef mRequirementInformation = nullptr;
  CFDictionaryRef mEntitlements = nullptr;
  CFStringRef mSignedBundleID = nullptr;
  bool mHasSignedBundleID = false;
  bool mHasAccessToAllEntitlements = true;
  bool mHasNoEntitlements = true;
  bool mSignatureUnreadable = false;
};

bool import_UCodeEntitlements();
