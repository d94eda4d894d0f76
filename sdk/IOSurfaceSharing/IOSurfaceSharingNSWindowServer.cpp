/*
 * Publishes each surface by packing its description into an image and writing that image into a
 * window whose title clients can derive. broadcastSurface_withSurfaceTime checks that the window
 * exists, and sendMessageSurface_surfaceTime then fills the packet, makes the image and writes it.
 * After a successful write, up to two optional inspectors are fed: one with the view's own image
 * data, the other with a capture of the window found through its title. The found window id is
 * kept, so the lookup is repeated only until it succeeds.
 */
#include "IOSurfaceSharingNSWindowServer.h"

#include <unistd.h>

NS_DEFINE_CLASS(IOSurfaceSharingNSWindow, c) {
  c.property("serverPublishedPortName", &IOSurfaceSharingNSWindow::serverPublishedPortName);
  c.property("mangledPublishedPortName", &IOSurfaceSharingNSWindow::mangledPublishedPortName);
}

NS_DEFINE_CLASS(IOSurfaceSharingNSWindowServer, c) {
  c.classMethod("serverOutputWithConnectionID:", &IOSurfaceSharingNSWindowServer::serverOutputWithConnectionID);
  c.classMethod("keyPathsForValuesAffectingServerPublishedPortName",
                &IOSurfaceSharingNSWindowServer::keyPathsForValuesAffectingServerPublishedPortName);
}

bool import_IOSurfaceSharingNSWindowServer() {
  return import_IOSurfaceSharingServerOutput() && import_IOSurfaceMessagePacket() && import_NSWindowExactBytes() &&
         import_IOSurfaceSharingNSWindowViewNibbler() && IOSurfaceSharingNSWindowServer::class_() != nullptr;
}

// ---- IOSurfaceSharingNSWindow

IOSurfaceSharingServerOutput* IOSurfaceSharingNSWindow::initWithConnectionID(id connectionID) {
  return IOSurfaceSharingServerOutput::initWithConnectionID(connectionID);
}

void IOSurfaceSharingNSWindow::setConnectionID(id connectionID) {
  // An id of another class becomes nil here, and without an id there is no port name and so no
  // window title.
  IOSurfaceSharingServerOutput::setConnectionID(dynamic_cast<IOSurfaceSharingConnectionID*>(connectionID));
}

NSString* IOSurfaceSharingNSWindow::serverPublishedPortName() const {
  auto* both = dynamic_cast<IOSurfaceSharingConnectionID*>(connectionID());
  return both ? both->portName() : nil;
}

uint32_t IOSurfaceSharingNSWindow::serverPublishedPortNumber() const {
  auto* both = dynamic_cast<IOSurfaceSharingConnectionID*>(connectionID());
  return both ? both->unsignedPortNumber() : 0;
}

NSString* IOSurfaceSharingNSWindow::mangledPublishedPortName() const {
  return mangledServerPortNameWithPublishedPortName_publishedPortNumber(serverPublishedPortName(),
                                                                       serverPublishedPortNumber());
}

NSString* IOSurfaceSharingNSWindow::mangledServerPortNameWithPublishedPortName_publishedPortNumber(
    NSString* portName, uint32_t portNumber) {
  // Clients build the same title from the same port name and number, so this format is an
  // agreement between processes. Port number 0 counts as no number and is left out of the title.
  if (!portName) return nil;
  if (portNumber) return NSString::stringWithFormat("%@:%u.%@"_ns, portName, portNumber, "NSWindow"_ns);
  return NSString::stringWithFormat("%@.%@"_ns, portName, "NSWindow"_ns);
}

// ---- IOSurfaceSharingNSWindowServer

IOSurfaceSharingServerOutput* IOSurfaceSharingNSWindowServer::serverOutputWithConnectionID(id connectionID) {
  auto* server = dynamic_cast<IOSurfaceSharingNSWindowServer*>(alloc());
  // The result is autoreleased, so a caller that keeps the server retains it.
  return server && server->initWithConnectionID(connectionID) ? server->autorelease() : nil;
}

IOSurfaceSharingServerOutput* IOSurfaceSharingNSWindowServer::initWithConnectionID(id connectionID) {
  if (!IOSurfaceSharingNSWindow::initWithConnectionID(connectionID)) return nil;
  auto* window = dynamic_cast<NSWindowExactBytes*>(NSWindowExactBytes::alloc());
  // The window is sized to hold exactly one packet. If it cannot be made, init still succeeds, but
  // hasServerConnection then answers NO and broadcasts send nothing.
  mWindowExactBytes = window ? window->initWithRawDataSizeBytes(sizeof(tagIOSurfaceMessagePacket)) : nullptr;
  if (mWindowExactBytes) {
    if (NSString* name = mangledPublishedPortName()) mWindowExactBytes->setAbstractWindowName(name);
  }
  IOSurfaceMessagePacket_Initialize(&mPacket);
  return this;
}

IOSurfaceSharingNSWindowServer::~IOSurfaceSharingNSWindowServer() {
  // Passing null to the setters releases what they hold; the window is released directly because
  // it came from alloc.
  setWindowImageGlobal(nullptr);
  if (mWindowExactBytes) mWindowExactBytes->release();
  setSentImageInfo(nil);
  setGlobalImageInfo(nil);
}

void IOSurfaceSharingNSWindowServer::setSentImageInfo(IOSurfaceSharingNSWindowViewNibbler* view) {
  if (view) view->retain();
  if (mSentImageInfo) mSentImageInfo->release();
  mSentImageInfo = view;
}

void IOSurfaceSharingNSWindowServer::setGlobalImageInfo(IOSurfaceSharingNSWindowViewNibbler* view) {
  if (view) view->retain();
  if (mGlobalImageInfo) mGlobalImageInfo->release();
  mGlobalImageInfo = view;
}

CGImageRef IOSurfaceSharingNSWindowServer::windowImageGlobal() const {
  NS::Synchronized lock(this);
  return mWindowImageGlobal;
}

void IOSurfaceSharingNSWindowServer::setWindowImageGlobal(CGImageRef image) {
  NS::Synchronized lock(this);
  CGImageRetain(image);
  CGImageRelease(mWindowImageGlobal);
  mWindowImageGlobal = image;
}

NSSet* IOSurfaceSharingNSWindowServer::keyPathsForValuesAffectingServerPublishedPortName() {
  return NSSet::setWithObject("windowBytes.abstractWindowName"_ns);
}

BOOL IOSurfaceSharingNSWindowServer::broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) {
  // The order matters: sendMessageSurface_surfaceTime uses the window without testing it, so a
  // direct caller must first know that hasServerConnection is YES.
  return hasServerConnection() && sendMessageSurface_surfaceTime(surface, surfaceTime);
}

BOOL IOSurfaceSharingNSWindowServer::sendMessageSurface_surfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) {
  if (!IOSurfaceMessagePacket_SetSurface(&mPacket, surface, surfaceTime)) return NO;
  CGImageRef image = IOSurfaceMessagePacket_CreateImage(&mPacket);
  if (!image) return NO;
  // A window that did not take the image has announced nothing.
  const BOOL written = mWindowExactBytes->writeImageData(image);
  if (written) {
    if (IOSurfaceSharingNSWindowInfoController* sent = mSentImageInfo ? mSentImageInfo->windowInfoController() : nil) {
      // The id and name go in before the image, because in live mode setWindowImage refreshes at
      // once and that refresh announces them too.
      sent->setWindowID(mWindowExactBytes->quartzWindowID());
      // This inspector shows what was written, not a window found by title, so it has no global
      // name to display.
      sent->setGlobalWindowName(CFSTR("n/a"));
      if (NSViewExactBytes* view = mWindowExactBytes->viewExactBytes()) sent->setWindowImage(view->imageDataRead());
    }
    if (IOSurfaceSharingNSWindowInfoController* global =
            mGlobalImageInfo ? mGlobalImageInfo->windowInfoController() : nil) {
      // The lookup also gives the inspector its name and id, again before the image.
      // windowImageGlobalCached repeats the call, which by then just finds the stored id.
      if (findServerPublishedPortName()) global->setWindowImage(windowImageGlobalCached());
    }
  }
  // Our reference from the create call is dropped whether or not the write succeeded.
  CGImageRelease(image);
  return written;
}

BOOL IOSurfaceSharingNSWindowServer::verifyMessage_andReleaseImage(CGImageRef image, BOOL release) {
  // A local packet leaves mPacket, the last one sent, untouched. With `release` set the caller's
  // reference is gone even when the check fails.
  tagIOSurfaceMessagePacket packet;
  const BOOL ok = IOSurfaceMessagePacket_ReadFromImage(&packet, image);
  if (release) CGImageRelease(image);
  return ok;
}

BOOL IOSurfaceSharingNSWindowServer::findServerPublishedPortName() {
  NSString* name = mangledPublishedPortName();
  // Our own window: one of this process of that title, not a look-alike of another.
  if (!mGlobalWindowID && name) mGlobalWindowID = NSWindowExactBytes::findGlobalWindowWithName(name, ::getpid());
  // The inspector is updated on every call, also after a failed lookup, when it gets window id 0.
  if (IOSurfaceSharingNSWindowInfoController* global =
          mGlobalImageInfo ? mGlobalImageInfo->windowInfoController() : nil) {
    global->setGlobalWindowName(name ? name->CFString() : nullptr);
    global->setWindowID(mGlobalWindowID);
  }
  return mGlobalWindowID != 0;
}

CGImageRef IOSurfaceSharingNSWindowServer::windowImageGlobalCached() {
  // Once the window is known, each call takes a new capture and replaces the stored one; before
  // that, the answer is whatever image was stored last.
  if (findServerPublishedPortName()) {
    CGImageRef image = NSWindowExactBytes::createWindowImageWithWindowID(mGlobalWindowID);
    setWindowImageGlobal(image);
    // The setter has retained the image, so the create reference is dropped here. The caller gets
    // a borrowed pointer that lasts until the next capture replaces it.
    CGImageRelease(image);
  }
  return windowImageGlobal();
}
