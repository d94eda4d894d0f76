// What every announcement output answers (and the controller that drives them): connect, disconnect,
// whether it can reach clients, and announce one frame's surface with its time in host nanoseconds.
#pragma once

#include <Foundation/Foundation.h>
#include <IOSurface/IOSurface.h>

#include <cstdint>

class IOSurfaceSharingServerOutputProtocol {
public:
  virtual ~IOSurfaceSharingServerOutputProtocol() = default;
  virtual BOOL hasServerConnection() = 0;
  virtual BOOL outputDisconnect() = 0;
  virtual BOOL outputConnect() = 0;
  virtual BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) = 0;
};
