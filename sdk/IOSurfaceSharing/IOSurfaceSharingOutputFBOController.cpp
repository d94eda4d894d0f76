/*
 * Feeds rendered surfaces into a set of announcement outputs. init makes an empty set and takes
 * the default port and name from the object's own class; awakeFromNib then turns those values into
 * connection ids and the ids into outputs, so the outlet setters influence the outputs only if
 * called before it. From then on connect, disconnect, client queries and broadcasts are passed to
 * the set. The second class changes the enabled mask and the default name, and adds calls that
 * connect and disconnect the whole set.
 */
#include "IOSurfaceSharingOutputFBOController.h"

// Static C++ functions are not virtual. Registering the defaults as class operations is what lets
// perform on getClass() reach a subclass's version, so an override must be registered under the
// same selector.
NS_DEFINE_CLASS(IOSurfaceSharingOutputFBOController, c) {
  c.classMethod("outputsEnabledByDefault", &IOSurfaceSharingOutputFBOController::outputsEnabledByDefault);
  c.method("awakeFromNib", &IOSurfaceSharingOutputFBOController::awakeFromNib);
  c.classMethod("connectionIDDefaultNetworkPortNumber",
                &IOSurfaceSharingOutputFBOController::connectionIDDefaultNetworkPortNumber);
  c.classMethod("connectionIDDefaultServerPublishedPortName",
                &IOSurfaceSharingOutputFBOController::connectionIDDefaultServerPublishedPortName);
  c.property("outletNetworkPortNumber", &IOSurfaceSharingOutputFBOController::outletNetworkPortNumber,
             &IOSurfaceSharingOutputFBOController::setOutletNetworkPortNumber);
  c.property("outletServerPublishedPortName", &IOSurfaceSharingOutputFBOController::outletServerPublishedPortName,
             &IOSurfaceSharingOutputFBOController::setOutletServerPublishedPortName);
}

NS_DEFINE_CLASS(IOSurfaceSharingFBONetworkAndMachMessageController, c) {
  c.classMethod("outputsEnabledByDefault", &IOSurfaceSharingFBONetworkAndMachMessageController::outputsEnabledByDefault);
  c.classMethod("connectionIDDefaultServerPublishedPortName",
                &IOSurfaceSharingFBONetworkAndMachMessageController::connectionIDDefaultServerPublishedPortName);
}

// The UDP and Mach modules are named here because the output factory finds their categories only
// by selector. The chain stops at the first import that fails.
bool import_IOSurfaceSharingOutputFBOController() {
  return import_NSOGLGlobalSurfaceTextureFBORenderingQueue() && import_IOSurfaceSharingServerOutputSet() &&
         import_IOSurfaceSharingServerOutputNetworkUDP() && import_IOSurfaceSharingServerOutputMachMessage() &&
         IOSurfaceSharingOutputFBOController::class_() != nullptr;
}

bool import_IOSurfaceSharingFBONetworkAndMachMessageController() {
  return import_IOSurfaceSharingOutputFBOController() && import_IOSurfaceSharingServerOutputMachMessage() &&
         IOSurfaceSharingFBONetworkAndMachMessageController::class_() != nullptr;
}

IOSurfaceSharingOutputFBOController::~IOSurfaceSharingOutputFBOController() {
  // The set disconnects every output as it goes.
  if (__outputs) __outputs->release();
  // Setting nil drops the reference that the field holds.
  setOutletNetworkPortNumber(nil);
  setOutletServerPublishedPortName(nil);
}

id IOSurfaceSharingOutputFBOController::init() {
  if (!NSOGLGlobalSurfaceTextureFBORenderingQueue::init()) return nil;
  // The set arrives autoreleased; this retain is the reference that the destructor gives back.
  __outputs = IOSurfaceSharingServerOutputSet::serverOutputSet()->retain();
  // A nil default passes through the cast as null and leaves the field empty, which later means no
  // id for that output.
  setOutletNetworkPortNumber(dynamic_cast<NSNumber*>(getClass()->perform("connectionIDDefaultNetworkPortNumber"_sel)));
  setOutletServerPublishedPortName(
      dynamic_cast<NSString*>(getClass()->perform("connectionIDDefaultServerPublishedPortName"_sel)));
  return this;
}

// Until this runs the set is empty, so connecting and broadcasting answer NO. A UDP output gets
// its network server as it is added here, while a Mach output still needs outputConnect to publish
// its name.
void IOSurfaceSharingOutputFBOController::awakeFromNib() {
  createSurfaceQueue();
  if (__outputs) __outputs->addServerOutputsWithConnectionIDs(outputConnectionIDs());
}

uint32_t IOSurfaceSharingOutputFBOController::outputsEnabledByDefault() { return 7; }
NSNumber* IOSurfaceSharingOutputFBOController::connectionIDDefaultNetworkPortNumber() { return nil; }
NSString* IOSurfaceSharingOutputFBOController::connectionIDDefaultServerPublishedPortName() { return nil; }

uint32_t IOSurfaceSharingOutputFBOController::outputsEnabled() const {
  return uint32_t(NS::UnboxUnsigned(getClass()->perform("outputsEnabledByDefault"_sel)));
}

// All bits of the mask must be enabled: with 3 enabled, mask 2 gives YES, but mask 6 gives 3 & 6 =
// 2 and so NO.
BOOL IOSurfaceSharingOutputFBOController::hasOutputEnabled(uint32_t mask) const {
  return (outputsEnabled() & mask) == mask;
}

// With mask 7, port 5000 and no name, only the number is added. With a name as well, the result is
// the number, the string and a combined id, which the output factory tells apart by class.
NSArray* IOSurfaceSharingOutputFBOController::outputConnectionIDs() const {
  NSMutableArray* ids = NSMutableArray::arrayWithCapacity(3);
  if (hasOutputEnabled(kOutputNetworkUDP) && __networkPortNumber) ids->addObject(__networkPortNumber);
  if (hasOutputEnabled(kOutputMachMessage) && __serverPublishedPortName) ids->addObject(__serverPublishedPortName);
  if (hasOutputEnabled(kOutputWindow) && __serverPublishedPortName && __networkPortNumber)
    ids->addObject(IOSurfaceSharingConnectionID::connectionIDwithPortName_portNumber(__serverPublishedPortName,
                                                                                    __networkPortNumber));
  return NSArray::arrayWithArray(ids);
}

// These calls answer YES if at least one output does, and NO for an empty set.
BOOL IOSurfaceSharingOutputFBOController::outputConnect() { return __outputs && __outputs->outputConnect(); }
BOOL IOSurfaceSharingOutputFBOController::outputDisconnect() { return __outputs && __outputs->outputDisconnect(); }
BOOL IOSurfaceSharingOutputFBOController::hasServerConnection() { return __outputs && __outputs->hasServerConnection(); }
BOOL IOSurfaceSharingOutputFBOController::hasClients() { return __outputs && __outputs->hasClients(); }

BOOL IOSurfaceSharingOutputFBOController::broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) {
  return __outputs && __outputs->broadcastSurface_withSurfaceTime(surface, surfaceTime);
}

// Without render nothing happens, whatever announce says. With render but no announce the surface
// is still drawn, only not broadcast.
void IOSurfaceSharingOutputFBOController::broadcastNextSurface_render(BOOL announce, BOOL render) {
  if (!render) return;
  NSOGLGlobalSurfaceTextureFBO* texture = renderNextSurface();
  // Keeps a surface that was not drawn for this frame from reaching clients.
  if (!announce || !texture || !texture->wasRendered()) return;
  // One time for every output.
  const uint64_t time = IOSurfaceSharingServerOutput::currentSurfaceTimeStamp();
  broadcastSurface_withSurfaceTime(texture->surface(), time);
}

// Nil until awakeFromNib has added a Mach output. The result is not retained for the caller.
IOSurfaceSharingServerOutputMachMessage* IOSurfaceSharingOutputFBOController::serverOutputMachMessage() const {
  return __outputs ? dynamic_cast<IOSurfaceSharingServerOutputMachMessage*>(
                         __outputs->outputWithClass(IOSurfaceSharingServerOutputMachMessage::class_()))
                   : nil;
}

IOSurfaceSharingServerOutputNetworkUDP* IOSurfaceSharingOutputFBOController::serverOutputNetwork() const {
  return __outputs ? dynamic_cast<IOSurfaceSharingServerOutputNetworkUDP*>(
                         __outputs->outputWithClass(IOSurfaceSharingServerOutputNetworkUDP::class_()))
                   : nil;
}

NSString* IOSurfaceSharingOutputFBOController::serverOutputPortName() const {
  IOSurfaceSharingServerOutputMachMessage* output = serverOutputMachMessage();
  return output ? output->serverOutputPortName() : nil;
}

NSNumber* IOSurfaceSharingOutputFBOController::serverOutputPortNumber() const {
  IOSurfaceSharingServerOutputNetworkUDP* output = serverOutputNetwork();
  return output ? output->serverOutputPortNumber() : nil;
}

// Renames the live outputs only; the outlet value keeps the old name.
void IOSurfaceSharingOutputFBOController::setServerOutputPortName(NSString* name) {
  if (__outputs) __outputs->setServerOutputPortName(name);
}

void IOSurfaceSharingOutputFBOController::setServerOutputPortNumber(NSNumber* portNumber) {
  if (__outputs) __outputs->setServerOutputPortNumber(portNumber);
}

void IOSurfaceSharingOutputFBOController::setOutletNetworkPortNumber(NSNumber* portNumber) {
  // Retaining first matters when the same object is set again: releasing first could destroy it.
  if (portNumber) portNumber->retain();
  if (__networkPortNumber) __networkPortNumber->release();
  __networkPortNumber = portNumber;
}

void IOSurfaceSharingOutputFBOController::setOutletServerPublishedPortName(NSString* name) {
  // The copy keeps later changes to a caller's mutable string out of the field.
  NSString* copy = name ? name->copy() : nil;
  if (__serverPublishedPortName) __serverPublishedPortName->release();
  __serverPublishedPortName = copy;
}

// 1 + 2: without bit 4 no window id is made, even when both port and name exist.
uint32_t IOSurfaceSharingFBONetworkAndMachMessageController::outputsEnabledByDefault() { return 3; }

NSString* IOSurfaceSharingFBONetworkAndMachMessageController::connectionIDDefaultServerPublishedPortName() {
  return "com.q-u-o-r-v-e-l.IOSurfaceSharing.v000"_ns;
}

// Connects every output in the set, not only the Mach one, and a single YES is enough for the
// result.
BOOL IOSurfaceSharingFBONetworkAndMachMessageController::startBroadcastingMachMessages() {
  return outputs() && outputs()->outputConnect();
}

BOOL IOSurfaceSharingFBONetworkAndMachMessageController::stopBroadcastingMachMessages() {
  return outputs() && outputs()->outputDisconnect();
}
