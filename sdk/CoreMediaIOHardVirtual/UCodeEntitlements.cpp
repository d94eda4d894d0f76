/*
 * Reads the host's own code signature once, during static initialization, and answers from it what
 * the sandbox lets the process do. Construct pulls the identifier and the entitlements blob out of
 * the signing dictionaries, the blob is checked and parsed into a property list, and the setters
 * store the results and recompute the cached access flags. The queries then combine those flags
 * with single boolean keys: an unsandboxed host passes them all, a sandboxed one needs the key set
 * to true.
 */
#include "UCodeEntitlements.h"

#include <CoreX/CoreSystem.h>
#include <Security/Security.h>

#include <initializer_list>

namespace {

constexpr UInt8 kEntitlementsBlobMagic[4] = {0xFA, 0xDE, 0x71, 0x71};
constexpr CFIndex kEntitlementsBlobHeaderSize = 8;

CFStringRef SandboxKey() { return CFSTR("com.apple.security.app-sandbox"); }

}  // namespace

// Has to be defined before the constant below, since objects in one source file are initialized in
// order and that initializer calls Construct on this one.
UCodeEntitlements UCodeEntitlements::sEntitlements;

namespace {
// Built with the module, before any entry point runs; never changed afterwards.
const bool sEntitlementsConstructed = UCodeEntitlements::sEntitlements.Construct() || true;
}  // namespace

UCodeEntitlements::~UCodeEntitlements() {
  for (CFTypeRef object : {CFTypeRef(mSigningInformation), CFTypeRef(mRequirementInformation),
                           CFTypeRef(mEntitlements), CFTypeRef(mSignedBundleID)})
    if (object) CFRelease(object);
}

bool UCodeEntitlements::Construct() {
  // Borrowed from mSigningInformation, which stays retained as a member; SetSignedBundleID takes
  // its own reference.
  CFStringRef identifier = nullptr;
  CFDictionaryRef entitlements = nullptr;
  bool unreadable = true;
  SecCodeRef self = nullptr;
  if (SecCodeCopySelf(kSecCSDefaultFlags, &self) == errSecSuccess && self) {
    if (SecCodeCopySigningInformation(self, kSecCSSigningInformation, &mSigningInformation) == errSecSuccess &&
        mSigningInformation)
      identifier = static_cast<CFStringRef>(CFDictionaryGetValue(mSigningInformation, kSecCodeInfoIdentifier));
    if (SecCodeCopySigningInformation(self, kSecCSRequirementInformation, &mRequirementInformation) ==
            errSecSuccess &&
        mRequirementInformation) {
      // A signature without an entitlements blob counts as readable. The dictionary then stays
      // null and the host is treated as unsandboxed.
      unreadable = false;
      if (auto blob = static_cast<CFDataRef>(CFDictionaryGetValue(mRequirementInformation, kSecCodeInfoEntitlements))) {
        entitlements = copyEntitlementsDictionaryFromBlobData(blob);
        unreadable = !entitlements;  // entitlements there, but not readable
      }
    }
    CFRelease(self);
  }
  // A host whose signature cannot be read is not let off its sandbox: it counts as sandboxed.
  if (unreadable) SetCodeSignatureUnreadable();
  // The unreadable mark is set before the entitlements are stored and is never cleared, so the
  // recomputation that storing them triggers still sees it.
  SetSignedBundleID(identifier);
  SetCodeSignedEntitlementsCopy(entitlements);
  return mEntitlements != nullptr;
}

CFDictionaryRef UCodeEntitlements::copyEntitlementsDictionaryFromBlobData(CFDataRef blob) {
  if (!blob || CFGetTypeID(blob) != CFDataGetTypeID()) return nullptr;
  const CFIndex length = CFDataGetLength(blob);
  const UInt8* bytes = CFDataGetBytePtr(blob);
  // At least one byte must follow the eight-byte header, so the magic and length reads below stay
  // inside the blob.
  if (length < kEntitlementsBlobHeaderSize + 1 || !bytes) return nullptr;
  for (int i = 0; i < 4; ++i)
    if (bytes[i] != kEntitlementsBlobMagic[i]) return nullptr;
  // Big-endian and counting the header: bytes 00 00 01 2C declare 300, so the blob must be exactly
  // 300 bytes long and its XML takes 292.
  const uint32_t declared = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
  if (CFIndex(declared) != length) return nullptr;

  // Wraps the blob's bytes without copying. kCFAllocatorNull keeps CoreFoundation from freeing
  // memory that belongs to the blob, and the wrapper is released before the blob can go away.
  CFDataRef document = CFDataCreateWithBytesNoCopy(nullptr, bytes + kEntitlementsBlobHeaderSize,
                                                   length - kEntitlementsBlobHeaderSize, kCFAllocatorNull);
  CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, document, kCFPropertyListImmutable, nullptr, nullptr);
  CFRelease(document);
  // The reference from the parse passes to the caller; a list of another type is released below
  // instead.
  if (list && CFGetTypeID(list) == CFDictionaryGetTypeID()) return static_cast<CFDictionaryRef>(list);
  if (list) CFRelease(list);
  return nullptr;
}

CFTypeRef UCodeEntitlements::CopyEntitlementKeyValue(CFStringRef key) const {
  if (!mEntitlements || !key) return nullptr;
  CFTypeRef value = CFDictionaryGetValue(mEntitlements, key);
  return value ? CFRetain(value) : nullptr;
}

bool UCodeEntitlements::HasEntitlementAndBooleanValueIsTrue(CFStringRef key) const {
  CFTypeRef value = CopyEntitlementKeyValue(key);
  if (!value) return false;
  // The type is checked before the cast, so a string or a number under the key counts as false,
  // whatever it holds.
  const bool isTrue =
      CFGetTypeID(value) == CFBooleanGetTypeID() && CFBooleanGetValue(static_cast<CFBooleanRef>(value));
  CFRelease(value);
  return isTrue;
}

void UCodeEntitlements::SetSignedBundleID(CFStringRef identifier) {
  // Retained before the old one is released, so passing the string already held cannot destroy it
  // in between.
  if (identifier) CFRetain(identifier);
  if (mSignedBundleID) CFRelease(mSignedBundleID);
  mSignedBundleID = identifier;
  mHasSignedBundleID = identifier != nullptr;
}

void UCodeEntitlements::SetCodeSignedEntitlementsCopy(CFDictionaryRef entitlements) {
  // Ownership moves in without a retain; passing the dictionary already held leaves its single
  // reference untouched.
  if (mEntitlements && mEntitlements != entitlements) CFRelease(mEntitlements);
  mEntitlements = entitlements;
  UpdateAccessFlags();
}

void UCodeEntitlements::SetCodeSignatureUnreadable() {
  mSignatureUnreadable = true;
  UpdateAccessFlags();
}

void UCodeEntitlements::UpdateAccessFlags() {
  // Before Lion this is true whatever the signature says. From Lion on it takes a readable
  // signature whose sandbox key is missing or not true, so a null dictionary also qualifies unless
  // the signature was unreadable.
  mHasAccessToAllEntitlements =
      !IsSystemLionWithSandboxOrLater() ||
      (!mSignatureUnreadable && !HasEntitlementAndBooleanValueIsTrue(SandboxKey()));
  mHasNoEntitlements = mEntitlements == nullptr;
}

bool UCodeEntitlements::HasAccessToAllEntitlements() const {
  // On Lion or later, an unreadable signature fails both halves, and so does a dictionary with the
  // sandbox key true: both hosts count as sandboxed.
  return mHasAccessToAllEntitlements || (mHasNoEntitlements && !mSignatureUnreadable);
}

bool UCodeEntitlements::HasActiveSecuritySandbox() const { return !HasAccessToAllEntitlements(); }

bool UCodeEntitlements::HasAccessToEntitlement(CFStringRef key) const {
  // With an unreadable signature the dictionary is null, so every key asked for here is refused
  // from Lion on.
  return HasAccessToAllEntitlements() || HasEntitlementAndBooleanValueIsTrue(key);
}

bool UCodeEntitlements::HasAccessToPrinting() const {
  return HasAccessToEntitlement(CFSTR("com.apple.security.print"));
}

bool UCodeEntitlements::HasAccessToNetworkServer() const {
  return HasAccessToEntitlement(CFSTR("com.apple.security.network.server"));
}

bool UCodeEntitlements::HasAccessToNetworkClient() const {
  return HasAccessToEntitlement(CFSTR("com.apple.security.network.client"));
}

// Tells only what the entitlements allow; it does not ask whether the user has granted camera
// access.
bool UCodeEntitlements::HasAccessToCameraDevice() const {
  return HasAccessToEntitlement(CFSTR("com.apple.security.device.camera"));
}

bool UCodeEntitlements::HasActiveSecurityBookmarksAppScope() const {
  return HasAccessToEntitlement(CFSTR("com.apple.security.files.bookmarks.app-scope"));
}

CFStringRef UCodeEntitlements::CopySignedBundleID() const {
  return mSignedBundleID ? static_cast<CFStringRef>(CFRetain(mSignedBundleID)) : nullptr;
}

bool UCodeEntitlements::IsSystemLionWithSandboxOrLater() { return !CoreSystem::IsEarlierThanRevision(0x1070); }

// True once static initialization has run, even when Construct found no entitlements.
bool import_UCodeEntitlements() { return sEntitlementsConstructed; }
