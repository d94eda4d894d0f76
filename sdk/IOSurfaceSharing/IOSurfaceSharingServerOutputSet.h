// Several outputs driven as one: every operation goes to every output, whatever the others answered,
// and answers YES when at least one of them did (NO with none).
#pragma once

#include <IOSurfaceSharing/IOSurfaceSharingServerOutput.h>

#include <vector>

class IOSurfaceSharingServerOutputSet : public IOSurfaceSharingServerOutput {
  NS_DECLARE_CLASS(IOSurfaceSharingServerOutputSet, IOSurfaceSharingServerOutput)

public:
  ~IOSurfaceSharingServerOutputSet() override;
  IOSurfaceSharingServerOutputSet* initWithConnectionID(id connectionID) override;
  static IOSurfaceSharingServerOutputSet* serverOutputSet();
  // `connectionIDs`: an array or set of connection ids, or nil.
  static IOSurfaceSharingServerOutputSet* serverOutputWithConnectionIDs(id connectionIDs);

  BOOL addServerOutput(IOSurfaceSharingServerOutput* output);
  BOOL addServerOutputWithConnectionID(id connectionID);
  // YES when at least one output was added.
  BOOL addServerOutputsWithConnectionIDs(id connectionIDs);
  NSArray* serverOutputs() const;
  // The first output of exactly this class (not a subclass), or nil.
  IOSurfaceSharingServerOutput* outputWithClass(Class cls) const;

  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) override;
  BOOL outputConnect() override;
  BOOL outputDisconnect() override;
  BOOL hasServerConnection() override;
  BOOL hasClients() override;
  void setServerOutputPortName(NSString* name);
  void setServerOutputPortNumber(NSNumber* portNumber);

private:
  // The outputs as they are now, retained, so an operation may change the set.
  std::vector<NS::Ref<IOSurfaceSharingServerOutput>> snapshot() const;
  template <class Operation>
  BOOL anyAnswered(Operation operation) const;

  NSMutableSet* __outputs = nullptr;
};

bool import_IOSurfaceSharingServerOutputSet();
