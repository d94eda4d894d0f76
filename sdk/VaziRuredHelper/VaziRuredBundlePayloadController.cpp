/*
 * Presents one payload's state as key-value properties for bindings. The summaries, paths and
 * installed flags are not cached here: each read asks the tool controller, passing the record that
 * bundlePayload() fills, and gives nil or NO while there is no tool controller. Writing
 * payloadInstalled starts an installation or removal. Observers learn of changes when such a
 * request ends and from a one-second timer started in awakeFromNib.
 */
#include "VaziRuredBundlePayloadController.h"

bool import_VaziRuredBundlePayloadController() {
  return import_VaziRuredToolController() && VaziRuredBundlePayloadController::class_() != nullptr;
}

// The key strings here must match those in kRefreshedKeys, and the timer's selector must stay
// registered for the timer to reach its method. Properties given no setter are read-only.
NS_DEFINE_CLASS(VaziRuredBundlePayloadController, c) {
  c.property("vaziRuredToolController", &VaziRuredBundlePayloadController::vaziRuredToolController,
           &VaziRuredBundlePayloadController::setVaziRuredToolController);
  c.property("FileName", &VaziRuredBundlePayloadController::FileName, &VaziRuredBundlePayloadController::setFileName);
  c.property("SystemLocation", &VaziRuredBundlePayloadController::SystemLocation,
             &VaziRuredBundlePayloadController::setSystemLocation);
  c.property("payloadSystemSummary", &VaziRuredBundlePayloadController::payloadSystemSummary);
  c.property("payloadSourceSummary", &VaziRuredBundlePayloadController::payloadSourceSummary);
  c.property("payloadInstalledLocation", &VaziRuredBundlePayloadController::payloadInstalledLocation);
  c.property("payloadInstalledLocationFolder", &VaziRuredBundlePayloadController::payloadInstalledLocationFolder);
  c.property("payloadInstalled", &VaziRuredBundlePayloadController::payloadInstalled,
             &VaziRuredBundlePayloadController::setPayloadInstalled);
  c.property("payloadInstalledAndUpToDate", &VaziRuredBundlePayloadController::payloadInstalledAndUpToDate);
  c.method("installPayload:", &VaziRuredBundlePayloadController::installPayload_);
  c.method("removePayload:", &VaziRuredBundlePayloadController::removePayload_);
  c.method("bindingsRefreshTimer:", &VaziRuredBundlePayloadController::bindingsRefreshTimer_);
  c.method("awakeFromNib", &VaziRuredBundlePayloadController::awakeFromNib);
}

namespace {

NSString* const kRefreshedKeys[] = {"payloadInstalledAndUpToDate"_ns,    "payloadSystemSummary"_ns,
                                    "payloadSourceSummary"_ns,           "payloadInstalledLocation"_ns,
                                    "payloadInstalledLocationFolder"_ns, "payloadInstalled"_ns};

// Copies before releasing, so passing the string already in the slot works, and a mutable string
// changed later by the caller does not alter the stored one. A nil value empties the slot.
void Replace(NSString*& slot, NSString* value) {
  NSString* copy = value ? value->copy() : nil;
  if (slot) slot->release();
  slot = copy;
}

}  // namespace

VaziRuredBundlePayloadController::~VaziRuredBundlePayloadController() {
  Replace(mFileName, nil);
  Replace(mSystemLocation, nil);
  endRefreshing();
}

void VaziRuredBundlePayloadController::setFileName(NSString* name) { Replace(mFileName, name); }

void VaziRuredBundlePayloadController::setSystemLocation(NSString* location) { Replace(mSystemLocation, location); }

// Refilled at each call, so a new name or location takes effect at the next query. The pointer is
// to a member and is valid only while this controller lives.
tagBundlePayload* VaziRuredBundlePayloadController::bundlePayload() {
  mPayload.FileName = mFileName;
  mPayload.SystemLocation = mSystemLocation;
  return &mPayload;
}

NSString* VaziRuredBundlePayloadController::payloadSystemSummary() {
  return mToolController ? mToolController->bundlePayloadSystemVersionSummary(bundlePayload()) : nil;
}

NSString* VaziRuredBundlePayloadController::payloadSourceSummary() {
  return mToolController ? mToolController->bundlePayloadSourceVersionSummary(bundlePayload()) : nil;
}

NSString* VaziRuredBundlePayloadController::payloadInstalledLocation() {
  return mToolController ? mToolController->bundlePayloadSystemInstallationPath(bundlePayload()) : nil;
}

NSString* VaziRuredBundlePayloadController::payloadInstalledLocationFolder() {
  NSString* location = payloadInstalledLocation();
  return location ? location->stringByDeletingLastPathComponent() : nil;
}

BOOL VaziRuredBundlePayloadController::payloadInstalled() {
  return mToolController && mToolController->bundlePayloadIsInstalled(bundlePayload());
}

// Returns once the request is started, not when it is finished. The change notices around the call
// cover its immediate effect; the completion announces the outcome. The retain is balanced exactly
// once: by the completion if the request started, or below if it did not, so a refused request
// must not run the completion too.
void VaziRuredBundlePayloadController::setPayloadInstalled(BOOL installed) {
  if (!mToolController) return;
  willChangeValueForKey("payloadInstalledAndUpToDate"_ns);
  willChangeValueForKey("payloadSystemSummary"_ns);
  retain();  // until the request has ended
  BOOL started = mToolController->bundlePayload_installYESRemoveNO(bundlePayload(), installed, [this](BOOL succeeded) {
    announceChanges();
    if (mRequestEnded) mRequestEnded(succeeded);
    // Comes last because it may destroy this controller, and the lines above still use its
    // members.
    release();
  });
  if (!started) release();
  didChangeValueForKey("payloadSystemSummary"_ns);
  didChangeValueForKey("payloadInstalledAndUpToDate"_ns);
}

BOOL VaziRuredBundlePayloadController::payloadInstalledAndUpToDate() {
  return mToolController && mToolController->bundlePayloadInstalledWithExtendedVerification(bundlePayload());
}

// Compares no values: observers of the six keys are told to read again even if nothing changed.
// The keys change as one group, each notice opened before the first is closed.
void VaziRuredBundlePayloadController::announceChanges() {
  for (NSString* key : kRefreshedKeys) willChangeValueForKey(key);
  for (NSString* key : kRefreshedKeys) didChangeValueForKey(key);
}

void VaziRuredBundlePayloadController::bindingsRefreshTimer_(NSTimer*) { announceChanges(); }

// A second call keeps the running timer. The common modes let it fire during menu tracking and
// window resizing too, and it needs the calling thread's run loop to be running.
void VaziRuredBundlePayloadController::beginRefreshing() {
  if (mBindingsRefresher) return;
  NSTimer* timer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
      1.0, this, "bindingsRefreshTimer:"_sel, nil, YES);
  if (!timer) NS::Raise(NSInternalInconsistencyException, "Failed to create bindingsRefresher NSTimer");
  mBindingsRefresher = timer->retain();
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSRunLoopCommonModes);
}

// Invalidating takes the timer off its run loop; releasing alone would leave it firing. Clearing
// the pointer makes a repeated call harmless and lets beginRefreshing() start anew.
void VaziRuredBundlePayloadController::endRefreshing() {
  if (!mBindingsRefresher) return;
  mBindingsRefresher->invalidate();
  mBindingsRefresher->release();
  mBindingsRefresher = nullptr;
}

void VaziRuredBundlePayloadController::awakeFromNib() { beginRefreshing(); }
