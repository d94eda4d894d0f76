// The plug-ins pane in a program laid out as the application (copied into <App>.app/Contents/MacOS by the
// test), so that its main bundle holds the payloads and the install helper. Commands:
//   state                      one line per payload
//   install NAME | remove NAME the state of NAME, the pane's action, the outcome, the state again
// Options before the command: --helper NAME (the helper's name in the bundle).
// While a request runs, a 100 Hz main-thread timer counts ticks: the pane must not block the main thread.
#include <AppKit/AppKit.h>
#include <LumivexCocoaUI/UILocalLanguageController.h>
#include <VaziRuredHelper/LumivexPlugInsNibbler.h>
#include <VaziRuredHelper/VaziRuredBundlePayloadController.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<VaziRuredBundlePayloadController*> Payloads(NSUIViewNibbler* pane) {
  std::vector<VaziRuredBundlePayloadController*> payloads;
  NSArray* objects = pane->topLevelObjects();
  for (NSUInteger i = 0; objects && i < objects->count(); ++i)
    if (auto* payload = dynamic_cast<VaziRuredBundlePayloadController*>(objects->objectAtIndex(i)))
      payloads.push_back(payload);
  return payloads;
}

std::string Text(id value) {
  auto* text = dynamic_cast<NSString*>(value);
  return text ? text->UTF8String() : "(nil)";
}

void PrintState(VaziRuredBundlePayloadController* payload) {
  // Read through key-value coding, as the pane's bindings do.
  std::printf("%s | source: %s | system: %s | installed: %d | up to date: %d | at: %s\n",
              Text(payload->FileName()).c_str(), Text(payload->valueForKey("payloadSourceSummary"_ns)).c_str(),
              Text(payload->valueForKey("payloadSystemSummary"_ns)).c_str(), payload->payloadInstalled() ? 1 : 0,
              payload->payloadInstalledAndUpToDate() ? 1 : 0, Text(payload->payloadInstalledLocation()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  import_LumivexPlugInsNibbler();
  import_UILocalLanguageController();  // the language table the pane's texts are bound to, as in the application
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string helperName;
  if (arguments.size() >= 2 && arguments[0] == "--helper") {
    helperName = arguments[1];
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.empty()) {
    pool->drain();
    return 64;
  }

  NS::Ref<LumivexPlugInsNibbler> pane = NS::Ref<LumivexPlugInsNibbler>::Adopt(
      static_cast<LumivexPlugInsNibbler*>(LumivexPlugInsNibbler::alloc()->initWithFrame(NSMakeRect(0, 0, 560, 360))));
  pane->awakeFromNib();
  std::vector<VaziRuredBundlePayloadController*> payloads = Payloads(pane);
  if (payloads.empty()) {
    std::printf("no payloads\n");
    pool->drain();
    return 65;
  }
  if (!helperName.empty())
    if (auto* tool = dynamic_cast<VaziRuredToolController*>(pane->nibblerController()))
      tool->setVaziRuredToolHelperName(NSString::stringWithUTF8String(helperName.c_str()));

  int status = 0;
  if (arguments[0] == "state") {
    for (VaziRuredBundlePayloadController* payload : payloads) PrintState(payload);
  } else if ((arguments[0] == "install" || arguments[0] == "remove") && arguments.size() == 2) {
    VaziRuredBundlePayloadController* chosen = nullptr;
    for (VaziRuredBundlePayloadController* payload : payloads)
      if (Text(payload->FileName()) == arguments[1]) chosen = payload;
    if (!chosen) {
      std::printf("no payload %s\n", arguments[1].c_str());
      status = 66;
    } else {
    std::printf("before: ");
    PrintState(chosen);
    bool ended = false, succeeded = false;
    chosen->setRequestEndedHandler([&](BOOL ok) {
      ended = true;
      succeeded = ok;
    });
    int ticks = 0;
    NSTimer* ticker = NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.01, YES, [&](NSTimer*) { ++ticks; });
    if (arguments[0] == "install")
      chosen->installPayload_(nil);
    else
      chosen->removePayload_(nil);
    bool started = chosen->vaziRuredToolController()->isHelperRunning();
    std::printf("action returned, helper running: %d\n", started ? 1 : 0);
    NSDate* limit = NSDate::dateWithTimeIntervalSinceNow(60);
    while (started && !ended && NSDate::date()->compare(limit) == NSOrderedAscending)
      NSRunLoop::currentRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.1));
    ticker->invalidate();
    std::printf("outcome: %s, main-thread ticks while waiting: %d\n",
                !started ? "not started" : !ended ? "timed out" : succeeded ? "succeeded" : "failed", ticks);
    std::printf("after: ");
    PrintState(chosen);
    status = !started ? 10 : succeeded ? 0 : 11;
    }
  } else {
    status = 64;
  }
  for (VaziRuredBundlePayloadController* payload : payloads) payload->endRefreshing();
  pane = nullptr;
  std::fflush(stdout);
  pool->drain();
  return status;
}
