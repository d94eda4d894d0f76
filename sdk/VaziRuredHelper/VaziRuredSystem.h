// VaziRuredSystem: the running system's version against a minimum and the named releases.
#pragma once

#include <Foundation/Foundation.h>

bool import_VaziRuredSystem();

class VaziRuredSystem : public NSObject {
  NS_DECLARE_CLASS(VaziRuredSystem, NSObject)

public:
  ~VaziRuredSystem() override;
  id init() override;  // minimum "10.6.6"

  NSString* systemMinimumRequired() const { return mSystemMinimumRequired; }
  void setSystemMinimumRequired(NSString* version);

  // "x.y.z" packed in Gestalt form; raises unless the text has exactly three parts.
  static uint32_t systemVersionWithSystemVersionString(NSString* version);
  uint32_t systemMinimumRequiredUINT32() const;
  BOOL systemMeetsMinimumRequirement() const;
  static BOOL systemSnowLeopardOrLater();
  static BOOL systemMacAppStoreOrLater();
  static BOOL systemSnowLeopardFinalOrLater();
  static BOOL systemLionOrLater();
  static BOOL systemMacAppStoreWithInAppPurchasesOrLater();
  static BOOL systemLionFinalOrLater();
  static BOOL systemMountainLionOrLater();
  static BOOL systemMountainLionFinalOrLater();
  static BOOL systemMavericksOrLater();

private:
  NSString* mSystemMinimumRequired = nullptr;  // retained
};
