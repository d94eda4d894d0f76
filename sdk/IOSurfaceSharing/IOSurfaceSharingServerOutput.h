// The base of every announcement output. Its connection id says which kind of output it is: a number
// (a UDP port), a string (a Mach service name) or an IOSurfaceSharingConnectionID (a window output).
// The base connects and disconnects without work and announces nothing.
#pragma once

#include <IOSurfaceSharing/IOSurfaceSharingConnectionID.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutputProtocol.h>

class IOSurfaceSharingServerOutput : public NSObject, public IOSurfaceSharingServerOutputProtocol {
  NS_DECLARE_CLASS(IOSurfaceSharingServerOutput, NSObject)

public:
  ~IOSurfaceSharingServerOutput() override;
  id init() override;
  virtual IOSurfaceSharingServerOutput* initWithConnectionID(id connectionID);

  // A new output of the kind the id selects, autoreleased; nil for nil, for an id of another kind and
  // for a kind whose class is not linked in.
  static IOSurfaceSharingServerOutput* serverOutputWithConnectionID(id connectionID);
  // The host clock in nanoseconds.
  static uint64_t currentSurfaceTimeStamp();

  id connectionID() const;
  virtual void setConnectionID(id connectionID);
  NSNumber* serverOutputPortNumber() const;
  NSString* serverOutputPortName() const;

  BOOL hasServerConnection() override { return YES; }
  // Whether a client would read an announced surface now (first serving what clients sent meanwhile); an
  // output that cannot tell says YES while it has its connection.
  virtual BOOL hasClients() { return hasServerConnection(); }
  BOOL outputDisconnect() override { return YES; }
  BOOL outputConnect() override { return YES; }
  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef, uint64_t) override { return NO; }
  BOOL broadcastSurface(IOSurfaceRef surface);

private:
  NSObject* __connectionID = nullptr;
};

bool import_IOSurfaceSharingServerOutput();
