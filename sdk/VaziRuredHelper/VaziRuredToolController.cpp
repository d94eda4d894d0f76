/*
 * Compares a payload inside the application bundle with its installed copy, and starts the install
 * helper to put that copy in place or take it away. The queries store no result; between calls the
 * object keeps only the helper's name and the running flag. A request passes from
 * bundlePayload_installYESRemoveNO, which checks the installed state, through
 * install_bundlePayload, which applies the request rules, to launchHelperWithArguments, which
 * starts the process. The outcome returns through the main queue, where the running flag is
 * cleared, so requests belong on the main thread.
 */
#include "VaziRuredToolController.h"

#include <VaziRuredTool/VaziRuredTool.h>
#include <VaziRuredTool/VaziRuredToolRequest.h>

#include <dispatch/dispatch.h>
#include <unistd.h>

bool import_VaziRuredToolController() { return import_VaziRuredTool() && VaziRuredToolController::class_() != nullptr; }

NSString* const kVaziRuredToolHelperDefaultName = "LumivexInstallHelper"_ns;

// The methods that take a payload struct or a completion are not registered here, so they are
// reached from C++ only.
NS_DEFINE_CLASS(VaziRuredToolController, c) {
  c.property("vaziRuredToolHelperName", &VaziRuredToolController::vaziRuredToolHelperName,
             &VaziRuredToolController::setVaziRuredToolHelperName);
  c.method("mainBundlePayloadPathForPayloadName:", &VaziRuredToolController::mainBundlePayloadPathForPayloadName);
  c.method("bundleVersionSummaryString:", &VaziRuredToolController::bundleVersionSummaryString);
  c.method("vaziRuredToolHelperPath", &VaziRuredToolController::vaziRuredToolHelperPath);
}

namespace {

// Has no leading slash, so launchHelperWithArguments cannot take it for a path to run.
NSString* const kErrorNoToolPath = "errorNoToolPath"_ns;

// Nil for a missing key and also for a value that is not a string, so a version stored as a number
// counts as none.
NSString* InfoText(NSBundle* bundle, NSString* key) {
  return dynamic_cast<NSString*>(bundle->objectForInfoDictionaryKey(key));
}

std::string Text(NSString* text) { return text ? std::string(text->UTF8String()) : std::string(); }

}  // namespace

VaziRuredToolController::~VaziRuredToolController() {
  if (mHelperName) mHelperName->release();
}

id VaziRuredToolController::init() {
  if (!NSObject::init()) return nil;
  setVaziRuredToolHelperName(kVaziRuredToolHelperDefaultName);
  return this;
}

// The copy is made before the old name is released, so passing the current name back in works. Nil
// clears the name.
void VaziRuredToolController::setVaziRuredToolHelperName(NSString* name) {
  NSString* copy = name ? name->copy() : nil;
  if (mHelperName) mHelperName->release();
  mHelperName = copy;
}

// The first lookup that finds the name wins, in the order resources, plug-ins, helpers. The
// install helper's own path is found this way too.
NSString* VaziRuredToolController::mainBundlePayloadPathForPayloadName(NSString* name) {
  if (NSString* path = VaziRuredTool::mainBundlePayloadPathForResourceName(name)) return path;
  if (NSString* path = VaziRuredTool::mainBundlePayloadPathForPlugInName(name)) return path;
  return VaziRuredTool::mainBundlePayloadPathForHelperName(name);
}

NSString* VaziRuredToolController::bundlePayloadSourcePath(const tagBundlePayload* payload) {
  return payload ? mainBundlePayloadPathForPayloadName(payload->FileName) : nil;
}

// Works from the location key and the bare file name without looking up the source, so an
// installed copy can be found even when the bundle lacks the payload.
NSString* VaziRuredToolController::bundlePayloadSystemInstallationPath(const tagBundlePayload* payload) {
  if (!payload) return nil;
  return VaziRuredTool::destinationWithLocationName_sourcePath(payload->SystemLocation, payload->FileName);
}

// The version plays no part: an outdated copy counts as installed.
BOOL VaziRuredToolController::bundlePayloadIsInstalled(const tagBundlePayload* payload) {
  return VaziRuredTool::bundleValidPathThatExistsOrNil(bundlePayloadSystemInstallationPath(payload)) != nil;
}

// Compares version texts, not numbers: "1.2" and "1.2.0" differ, so that copy is out of date. A
// payload without a version is never up to date, even right after it was installed.
BOOL VaziRuredToolController::bundlePayloadInstalledWithExtendedVerification(const tagBundlePayload* payload) {
  if (!bundlePayloadIsInstalled(payload)) return NO;
  try {
    NSBundle* source = NSBundle::bundleWithPath(bundlePayloadSourcePath(payload));
    NSBundle* installed = NSBundle::bundleWithPath(bundlePayloadSystemInstallationPath(payload));
    if (!source || !installed) return NO;
    NSString* sourceIdentifier = source->bundleIdentifier();
    NSString* installedIdentifier = installed->bundleIdentifier();
    if (!sourceIdentifier || !installedIdentifier || !installedIdentifier->isEqualToString(sourceIdentifier)) return NO;
    NSString* sourceVersion = InfoText(source, "CFBundleVersion"_ns);
    NSString* systemVersion = InfoText(installed, "CFBundleVersion"_ns);
    if (sourceVersion && systemVersion && systemVersion->isEqualToString(sourceVersion)) return YES;
    // Reached only when the identifiers match, so a foreign bundle under the same name leaves no
    // version line in the log.
    NSLog("bundlePayload(%@) sourceVersion:%@ systemVersion:%@\n"_ns, payload->FileName, sourceVersion, systemVersion);
    return NO;
  } catch (const NS::Exception&) {
    return NO;
  }
}

// Gives name and version, as in "Lumivex64 1.2". The result is empty, not nil, when the path, the
// bundle or either of the two texts is missing.
NSString* VaziRuredToolController::bundleVersionSummaryString(NSString* bundlePath) {
  if (!bundlePath) return ""_ns;
  try {
    NSBundle* bundle = NSBundle::bundleWithPath(bundlePath);
    if (!bundle) return ""_ns;
    NSString* name = InfoText(bundle, "CFBundleName"_ns);
    NSString* version = InfoText(bundle, "CFBundleVersion"_ns);
    if (!name || !version) return ""_ns;
    return NSString::stringWithFormat("%@ %@"_ns, name, version);
  } catch (const NS::Exception& error) {
    NSLog("%s:%s %@"_ns, __FILE__, __func__, error.exception());
    return ""_ns;
  }
}

NSString* VaziRuredToolController::bundlePayloadSystemVersionSummary(const tagBundlePayload* payload) {
  if (!bundlePayloadIsInstalled(payload)) return "NOT INSTALLED"_ns;
  NSString* summary = bundleVersionSummaryString(bundlePayloadSystemInstallationPath(payload));
  // With an empty summary only the suffix is left: an installed payload without a version reads "
  // (NEEDS UPDATING)".
  return NSString::stringWithFormat(bundlePayloadInstalledWithExtendedVerification(payload) ? "%@ (IS UP TO DATE)"_ns
                                                                                            : "%@ (NEEDS UPDATING)"_ns,
                                    summary);
}

NSString* VaziRuredToolController::bundlePayloadSourceVersionSummary(const tagBundlePayload* payload) {
  return bundleVersionSummaryString(bundlePayloadSourcePath(payload));
}

// Acts only when the request would change the state. With 1.2 installed and 1.2.0 in the bundle,
// an install returns NO; the old copy has to be removed first.
BOOL VaziRuredToolController::bundlePayload_installYESRemoveNO(const tagBundlePayload* payload, BOOL installYESRemoveNO,
                                                               Completion completion) {
  if (!payload) return NO;
  BOOL installed = bundlePayloadIsInstalled(payload);
  if (installYESRemoveNO == YES && !installed) return install_bundlePayload(YES, payload, std::move(completion));
  if (installYESRemoveNO == NO && installed) return install_bundlePayload(NO, payload, std::move(completion));
  return NO;
}

// Does not ask whether the payload is installed; that check is made only in
// bundlePayload_installYESRemoveNO.
BOOL VaziRuredToolController::install_bundlePayload(BOOL install, const tagBundlePayload* payload,
                                                    Completion completion) {
  if (!payload || !payload->FileName || !payload->SystemLocation) return NO;
  // Nil when the bundle lacks the payload. Text turns that into an empty path, which is not
  // absolute and so is refused before the array below is built.
  NSString* source = bundlePayloadSourcePath(payload);
  // The helper gets only a request it would accept: refused here, nothing is started.
  std::string refusal = VaziRuredToolRequest::Refusal(
      Text(VaziRuredTool::payloadBundle()->bundlePath()), {{Text(payload->FileName), Text(payload->SystemLocation)}},
      Text(install ? kVaziRuredTool_Command_Install : kVaziRuredTool_Command_Delete), Text(payload->SystemLocation),
      Text(source));
  if (!refusal.empty()) {
    NSLog("VaziRuredToolController refused %@: %s"_ns, payload->FileName, refusal.c_str());
    return NO;
  }
  NSString* helper = vaziRuredToolHelperPath();
  // The helper's path is both the launch path and the first argument, so the process sees it
  // twice: tool, tool, command, location, source.
  NSArray* arguments = NSArray::arrayWithObjects(
      {helper, install ? kVaziRuredTool_Command_Install : kVaziRuredTool_Command_Delete, payload->SystemLocation, source});
  return launchHelperWithArguments(arguments, std::move(completion));
}

NSString* VaziRuredToolController::vaziRuredToolHelperPath() {
  NSString* path = mainBundlePayloadPathForPayloadName(mHelperName);
  return path ? path : kErrorNoToolPath;
}

BOOL VaziRuredToolController::launchHelperWithArguments(NSArray* arguments, Completion completion) {
  if (!arguments || arguments->count() == 0) return NO;
  auto* launchPath = dynamic_cast<NSString*>(arguments->objectAtIndex(0));
  // The slash test comes first, so errorNoToolPath or a relative path is rejected without being
  // tried against the current folder.
  if (!launchPath || !launchPath->hasPrefix("/"_ns) || access(launchPath->fileSystemRepresentation(), X_OK) != 0) {
    NSLog("VaziRuredToolController: the install helper %@ is missing from the application"_ns,
          launchPath ? launchPath : kErrorNoToolPath);
    return NO;
  }
  if (mHelperRunning) {
    NSLog("VaziRuredToolController: the install helper is still running"_ns);
    return NO;
  }
  NSTask* task = NSTask::new_()->autorelease();
  task->setLaunchPath(launchPath);
  task->setArguments(arguments);
  retain();  // until the helper's verdict has been delivered
  // Takes what it needs from the ended task, then moves to the main queue, because this handler
  // may run on another thread. A helper killed by a signal counts as failed whatever its status
  // number.
  task->setTerminationHandler([this, completion = std::move(completion)](NSTask* ended) {
    bool succeeded = ended->terminationReason() == NSTaskTerminationReasonExit && ended->terminationStatus() == 0;
    int status = ended->terminationStatus();
    dispatch_async(dispatch_get_main_queue(), [this, completion, succeeded, status] {
      // Cleared before the completion runs, so that the completion can start the next request. The
      // release comes last because it may destroy this object.
      mHelperRunning = false;
      if (!succeeded) NSLog("VaziRuredToolController: the install helper failed with status %d"_ns, status);
      if (completion) completion(succeeded ? YES : NO);
      release();
    });
  });
  try {
    task->launch();
  } catch (const NS::Exception& error) {
    NSLog("VaziRuredToolController: %@"_ns, error.exception()->reason());
    // No process was started, so the handler will not balance the retain. The completion is not
    // called; NO is the whole answer.
    release();
    return NO;
  }
  // On the main thread this cannot come too late: even if the helper has already ended, the block
  // that clears the flag waits in the main queue until this call has returned.
  mHelperRunning = true;
  return YES;
}
