// The window transport's inspector: a window id, the captured window image, the packet decoded from it
// with its checksum test, and the window's name and owner. IOSurfaceSharingNSWindowViewNibbler loads the
// panel from its nib; the controller is the nib's object its fields bind to. It refreshes once a second
// (its own timer, stopped when it goes away) or, in live mode, on every new image.
#pragma once

#include <IOSurfaceSharing/IOSurfaceMessagePacket.h>

#include <CocoaX/UICocoaViews/NSUIViewNibbler.h>

class IOSurfaceSharingNSWindowInfoController : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceSharingNSWindowInfoController, NSObject)

public:
  ~IOSurfaceSharingNSWindowInfoController() override;
  id init() override;
  void awakeFromNib();

  uint32_t windowID() const { return mWindowID; }
  void setWindowID(uint32_t windowID) { mWindowID = windowID; }
  const tagIOSurfaceMessagePacket& packet() const { return mPacket; }

  uint32_t messageSizeof() const { return mPacket.sizeofIOSurfaceMessagePacket; }
  uint32_t messageSequenceNumber() const { return mPacket.sequenceNumber; }
  uint32_t messageSurfaceID() const { return uint32_t(mPacket.surfaceID); }
  BOOL messageChecksumVerify() const { return mMessageChecksumVerify; }
  NSString* messageChecksumHexValue() const;
  NSString* windowDescription() const;
  NSString* imageRefHexValue() const;
  NSString* imageSizePixels() const;
  static NSSet* keyPathsForValuesAffectingWindowDescription();

  NSImage* image() const;
  void setImage(NSImage* image);
  BOOL liveUpdates() const { return mLiveUpdates; }
  void setLiveUpdates(BOOL live) { mLiveUpdates = live; }
  NSTimer* lazyUpdateTimer() const;

  // Each read and written synchronised on the controller; the copies are retained.
  CGImageRef windowImage() const;
  CGImageRef windowImageCopy() const;
  void setWindowImage(CGImageRef image);
  CFStringRef globalWindowName() const;
  CFStringRef globalWindowNameCopy() const;
  void setGlobalWindowName(CFStringRef name);
  CFStringRef globalWindowOwnerName() const;
  CFStringRef globalWindowOwnerNameCopy() const;
  void setGlobalWindowOwnerName(CFStringRef name);
  NSString* globalWindowNameString() const;
  NSString* globalWindowOwnerNameString() const;

  void lazyUpdateTimer_(NSTimer* timer);
  void windowImageChanged();
  void messageConstruct(CGImageRef image);
  void updateKeyValueBindings();
  // How many refreshes have run (the panel's refresh count; tests read it).
  uint32_t refreshCount() const { return mRefreshCount; }

  // The keys announced around every refresh.
  static NSSet* windowInfoKeys();

private:
  void setLazyUpdateTimer(NSTimer* timer);
  uint32_t mWindowID = 0;
  tagIOSurfaceMessagePacket mPacket{};
  BOOL mMessageChecksumVerify = NO;
  NSImage* mImage = nullptr;            // retained
  BOOL mLiveUpdates = NO;
  NSTimer* mLazyUpdateTimer = nullptr;  // retained; its block does not retain the controller
  CGImageRef mWindowImage = nullptr;
  CFStringRef mGlobalWindowName = nullptr;
  CFStringRef mGlobalWindowOwnerName = nullptr;
  uint32_t mRefreshCount = 0;
};

class IOSurfaceSharingNSWindowViewNibbler : public NSUIViewNibbler {
  NS_DECLARE_CLASS(IOSurfaceSharingNSWindowViewNibbler, NSUIViewNibbler)

public:
  IOSurfaceSharingNSWindowInfoController* windowInfoController() const;
};

bool import_IOSurfaceSharingNSWindowInfoController();
bool import_IOSurfaceSharingNSWindowViewNibbler();
