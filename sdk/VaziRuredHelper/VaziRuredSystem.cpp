/*
 * Packs a dotted version such as "10.6.6" into one number and asks CoreSystem whether the running
 * system is earlier than it. An instance keeps its minimum as text and packs it again on each
 * query, so a new minimum counts from the next query on. The static checks need no instance and
 * send fixed packed numbers through the same comparison.
 */
#include "VaziRuredSystem.h"

#include <CoreX/CoreSystem.h>

bool import_VaziRuredSystem() { return VaziRuredSystem::class_() != nullptr; }

NS_DEFINE_CLASS(VaziRuredSystem, c) {
  c.property("systemMinimumRequired", &VaziRuredSystem::systemMinimumRequired,
             &VaziRuredSystem::setSystemMinimumRequired);
  c.property("systemMeetsMinimumRequirement", &VaziRuredSystem::systemMeetsMinimumRequirement);
}

namespace {

BOOL AtLeast(uint32_t version) { return !CoreSystem::IsEarlierThanRevision(static_cast<CoreSystemName>(version)); }

}  // namespace

VaziRuredSystem::~VaziRuredSystem() {
  if (mSystemMinimumRequired) mSystemMinimumRequired->release();
}

id VaziRuredSystem::init() {
  if (!NSObject::init()) return nil;
  setSystemMinimumRequired("10.6.6"_ns);
  return this;
}

void VaziRuredSystem::setSystemMinimumRequired(NSString* version) {
  // The copy is made before the old string is released, so passing the current value back in
  // works. nil clears the minimum, after which systemMinimumRequiredUINT32() raises.
  NSString* copy = version ? version->copy() : nil;
  if (mSystemMinimumRequired) mSystemMinimumRequired->release();
  mSystemMinimumRequired = copy;
}

uint32_t VaziRuredSystem::systemVersionWithSystemVersionString(NSString* version) {
  NSArray* parts = version ? version->componentsSeparatedByString("."_ns) : nil;
  if (!parts || parts->count() != 3)
    NS::Raise(NSInternalInconsistencyException, "systemMinimumRequiredUINT32 needs 3 components separated by '.'");
  auto part = [&](NSUInteger index) {
    auto* text = dynamic_cast<NSString*>(parts->objectAtIndex(index));
    return text ? static_cast<uint32_t>(text->intValue()) : 0u;
  };
  uint32_t major = part(0), minor = part(1), revision = part(2);
  // Minor and revision get four bits each, so values up to 15 stay whole and the sum cannot pass
  // 0xFF. For "10.6.8" this is 0x60 + 8 = 0x68, and the result is 0x1068.
  uint32_t tail = ((minor * 16) & 0xFF) + (revision & 0x0F);
  if (static_cast<int32_t>(major) == 10) return 0x1000 + tail;
  // The signed comparison sends a negative major here too, along with the 0 that intValue gives
  // for text without a leading number.
  if (static_cast<int32_t>(major) < 10) return 0x1060;
  return ((major * 4096) - 0xA000 + tail) | 0x1000;
}

uint32_t VaziRuredSystem::systemMinimumRequiredUINT32() const {
  return systemVersionWithSystemVersionString(mSystemMinimumRequired);
}

BOOL VaziRuredSystem::systemMeetsMinimumRequirement() const { return AtLeast(systemMinimumRequiredUINT32()); }
BOOL VaziRuredSystem::systemSnowLeopardOrLater() { return AtLeast(0x1060); }
BOOL VaziRuredSystem::systemMacAppStoreOrLater() { return AtLeast(0x1066); }
BOOL VaziRuredSystem::systemSnowLeopardFinalOrLater() { return AtLeast(0x1068); }
BOOL VaziRuredSystem::systemLionOrLater() { return AtLeast(0x1070); }
BOOL VaziRuredSystem::systemMacAppStoreWithInAppPurchasesOrLater() { return AtLeast(0x1070); }
BOOL VaziRuredSystem::systemLionFinalOrLater() { return AtLeast(0x1075); }
BOOL VaziRuredSystem::systemMountainLionOrLater() { return AtLeast(0x1080); }
BOOL VaziRuredSystem::systemMountainLionFinalOrLater() { return AtLeast(0x1085); }
BOOL VaziRuredSystem::systemMavericksOrLater() { return AtLeast(0x1090); }
