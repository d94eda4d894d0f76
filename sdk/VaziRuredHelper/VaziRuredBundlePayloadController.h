// VaziRuredBundlePayloadController: one plug-in of the pane, with bindable state that is announced as
// changed every second (and when an install or removal it started has ended).
#pragma once

#include "VaziRuredToolController.h"

bool import_VaziRuredBundlePayloadController();

class VaziRuredBundlePayloadController : public NSObject {
  NS_DECLARE_CLASS(VaziRuredBundlePayloadController, NSObject)

public:
  ~VaziRuredBundlePayloadController() override;

  VaziRuredToolController* vaziRuredToolController() const { return mToolController; }
  void setVaziRuredToolController(VaziRuredToolController* controller) { mToolController = controller; }  // outlet
  NSString* FileName() const { return mFileName; }
  void setFileName(NSString* name);
  NSString* SystemLocation() const { return mSystemLocation; }
  void setSystemLocation(NSString* location);

  tagBundlePayload* bundlePayload();
  NSString* payloadSystemSummary();
  NSString* payloadSourceSummary();
  NSString* payloadInstalledLocation();
  NSString* payloadInstalledLocationFolder();
  BOOL payloadInstalled();
  // Starts the install (YES) or removal (NO); the state is announced again when the helper has ended.
  void setPayloadInstalled(BOOL installed);
  BOOL payloadInstalledAndUpToDate();

  void installPayload_(id sender) { setPayloadInstalled(YES); }
  void removePayload_(id sender) { setPayloadInstalled(NO); }

  void bindingsRefreshTimer_(NSTimer* timer);
  void beginRefreshing();
  void endRefreshing();
  void awakeFromNib();

  // Called on the main queue when a request this controller started has ended (tests wait for it).
  void setRequestEndedHandler(std::function<void(BOOL succeeded)> handler) { mRequestEnded = std::move(handler); }

private:
  void announceChanges();
  VaziRuredToolController* mToolController = nullptr;  // not retained
  NSString* mFileName = nullptr;                       // retained
  NSString* mSystemLocation = nullptr;                 // retained
  tagBundlePayload mPayload{};
  NSTimer* mBindingsRefresher = nullptr;  // retained
  std::function<void(BOOL)> mRequestEnded;
};
