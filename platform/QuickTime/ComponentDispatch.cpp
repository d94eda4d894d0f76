/*
 * Presents a single C entry routine as component instances: each request is packed into a
 * ComponentParameters block and passed to the routine with the instance's storage handle.
 * RegisterComponent wraps the routine in an opener for the registry; running that opener makes an
 * instance and sends it the open request, and the instance's destructor sends the close request.
 * CallComponentDispatch leads from a live instance back to its routine.
 */
#include "ComponentDispatch.h"

#include <string>

namespace {

// An instance of a component with a dispatch entry: opened by the open request, closed by the
// close request when it goes.
struct DispatchedInstance : ComponentInstanceRecord {
  explicit DispatchedInstance(ComponentRoutineUPP entry) : mEntry(entry) {}
  ~DispatchedInstance() override {
    // mOpen is set only once the open request has succeeded, so an instance that refused to open
    // is destroyed without a close request.
    if (mOpen) Call(kComponentCloseSelect, {long(static_cast<ComponentInstance>(this))});
  }
  ComponentResult Call(SInt16 what, std::initializer_list<long> arguments) {
    if (arguments.size() > kComponentMaxParameters) return paramErr;
    ComponentParameters parameters{};
    parameters.what = what;
    // With 8-byte longs, two arguments give 16 and the maximum of eight gives 64, so the size fits
    // its one byte.
    parameters.paramSize = UInt8(arguments.size() * sizeof(long));
    long* to = parameters.params;
    for (const long argument : arguments) *to++ = argument;
    return mEntry(&parameters, mStorage);
  }

  ComponentRoutineUPP mEntry;
  bool mOpen = false;
};

std::string PascalText(Handle h) {
  if (!h || !*h || GetHandleSize(h) < 1) return {};
  // The length byte is capped by the bytes really behind it: a 4-byte handle whose first byte is
  // 10 gives 3 characters.
  const size_t length = std::min<size_t>(UInt8((*h)[0]), size_t(GetHandleSize(h) - 1));
  return std::string(*h + 1, length);
}

}  // namespace

namespace QuickTimeEngine {

ComponentOpener DispatchComponentOpener(ComponentRoutineUPP entry) {
  return [entry]() -> std::unique_ptr<ComponentInstanceRecord> {
    auto instance = std::make_unique<DispatchedInstance>(entry);
    if (instance->Call(kComponentOpenSelect, {long(static_cast<ComponentInstance>(instance.get()))}) != noErr)
      return nullptr;
    instance->mOpen = true;
    return instance;
  };
}

}  // namespace QuickTimeEngine

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16 global,
                            Handle componentName, Handle componentInfo, Handle) {
  if (!cd || !componentEntryPoint || global != 0) return nullptr;
  return QuickTimeEngine::RegisterComponentOpener(*cd, PascalText(componentName), PascalText(componentInfo),
                                                  QuickTimeEngine::DispatchComponentOpener(componentEntryPoint));
}

ComponentResult CallComponentDispatch(ComponentInstance ci, SInt16 what, std::initializer_list<long> arguments) {
  auto* instance = QuickTimeEngine::InstanceCast<DispatchedInstance>(ci);
  if (!instance) return badComponentInstance;
  return instance->Call(what, arguments);
}

ComponentResult ComponentFunctionImplemented(ComponentInstance ci, SInt16 ftnNumber) {
  // Errors such as badComponentInstance also become 0, so the caller sees a plain yes or no.
  return CallComponentDispatch(ci, kComponentCanDoSelect, {long(ftnNumber)}) == 1 ? 1 : 0;
}
