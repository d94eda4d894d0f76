// VaziRuredToolController: what is installed, whether it is up to date, and the install helper run with an
// install or delete command. The helper runs as a watched child process: the caller goes on at once, and
// the completion block runs on the main queue with the helper's verdict (its exit status 0).
#pragma once

#include <Foundation/Foundation.h>

#include <functional>

bool import_VaziRuredToolController();

// One plug-in the pane lists.
struct tagBundlePayload {
  NSString* FileName;
  NSString* SystemLocation;
};

// The helper's name inside the application bundle.
extern NSString* const kVaziRuredToolHelperDefaultName;  // "LumivexInstallHelper"

class VaziRuredToolController : public NSObject {
  NS_DECLARE_CLASS(VaziRuredToolController, NSObject)

public:
  using Completion = std::function<void(BOOL succeeded)>;

  ~VaziRuredToolController() override;
  id init() override;

  NSString* vaziRuredToolHelperName() const { return mHelperName; }
  void setVaziRuredToolHelperName(NSString* name);

  NSString* mainBundlePayloadPathForPayloadName(NSString* name);
  NSString* bundlePayloadSourcePath(const tagBundlePayload* payload);
  NSString* bundlePayloadSystemInstallationPath(const tagBundlePayload* payload);
  BOOL bundlePayloadIsInstalled(const tagBundlePayload* payload);
  BOOL bundlePayloadInstalledWithExtendedVerification(const tagBundlePayload* payload);
  NSString* bundleVersionSummaryString(NSString* bundlePath);
  NSString* bundlePayloadSystemVersionSummary(const tagBundlePayload* payload);
  NSString* bundlePayloadSourceVersionSummary(const tagBundlePayload* payload);

  // YES when the helper was started (install only when not installed, remove only when installed, a payload
  // that passes the request rules, a helper that exists, and no other run under way); the completion then
  // follows on the main queue. NO when nothing was run.
  BOOL bundlePayload_installYESRemoveNO(const tagBundlePayload* payload, BOOL installYESRemoveNO,
                                        Completion completion = nullptr);
  BOOL install_bundlePayload(BOOL install, const tagBundlePayload* payload, Completion completion = nullptr);
  // The helper's path, or "errorNoToolPath" when the bundle has none.
  NSString* vaziRuredToolHelperPath();
  // Starts the task of element 0 with all elements as arguments; NO for a nil or empty array or a launch
  // path that is no absolute path of an executable file.
  BOOL launchHelperWithArguments(NSArray* arguments, Completion completion = nullptr);
  BOOL isHelperRunning() const { return mHelperRunning; }

private:
  NSString* mHelperName = nullptr;  // retained
  bool mHelperRunning = false;      // main thread
};
