// A name and a port number together: the connection id that selects a window output.
#pragma once

#include <Foundation/Foundation.h>

#include <mutex>

// Either half may be nil, so a connection id can be a name alone, a number alone or both.
class IOSurfaceSharingConnectionID : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceSharingConnectionID, NSObject)

public:
  ~IOSurfaceSharingConnectionID() override;
  IOSurfaceSharingConnectionID* initWithPortName_portNumber(NSString* portName, NSNumber* portNumber);
  static IOSurfaceSharingConnectionID* connectionIDwithPortName_portNumber(NSString* portName, NSNumber* portNumber);
  static IOSurfaceSharingConnectionID* connectionIDwithPortNumber(NSNumber* portNumber);
  static IOSurfaceSharingConnectionID* connectionIDwithPortName(NSString* portName);

  NSString* portName() const;
  void setPortName(NSString* portName);
  NSNumber* portNumber() const;
  void setPortNumber(NSNumber* portNumber);
  // 0 without a number.
  uint32_t unsignedPortNumber() const;

private:
  // Guards each access to either pointer; changing both the name and the number is two separate
  // steps to a reader on another thread.
  mutable std::mutex mLock;
  // An owned copy; the number below is retained instead.
  NSString* __portName = nullptr;
  NSNumber* __portNumber = nullptr;
};

bool import_IOSurfaceSharingConnectionID();
