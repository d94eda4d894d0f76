// UQuartzDisplayCGWindow: one window-information dictionary of the window list, with typed readers,
// and a walk over the whole list. Each reader answers its default when there is no dictionary or the
// value is missing or of another class.
#pragma once

#include <CoreGraphics/CGWindow.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>

#include <functional>

class UQuartzDisplayCGWindow;

typedef std::function<void(NSUInteger index, UQuartzDisplayCGWindow* window)> UQuartzDisplayCGWindowBlock;

class UQuartzDisplayCGWindow : public NSObject {
  NS_DECLARE_CLASS(UQuartzDisplayCGWindow, NSObject)

public:
  ~UQuartzDisplayCGWindow() override;

  UQuartzDisplayCGWindow* initWithInfoDictionary(NSDictionary* info);
  // A new autoreleased instance of the receiving class for the dictionary.
  static UQuartzDisplayCGWindow* quartzWindowWithQuartzDisplayServicesInfoDictionary(NSDictionary* info);
  // Calls the block for every window of the list taken with the options, in list order, with the running
  // index; answers the number of windows visited (0 when there is no list). The walk cannot be stopped.
  static NSUInteger enumerateQuartzDisplayCGWindowListOptions_withBlock(CGWindowListOption options,
                                                                       const UQuartzDisplayCGWindowBlock& block);

  NSDictionary* cgwindow() const { return mCGWindow; }
  void setCgwindow(NSDictionary* info);

  NSNumber* windowIDNumber() const;
  CGWindowID windowID() const;
  NSNumber* windowOwnerPID() const;
  NSString* windowName() const;       // "" by default
  NSString* windowOwnerName() const;  // "(unknown)" by default
  NSNumber* windowLevelNumber() const;
  // Signed: the desktop's levels lie below 0.
  long windowLevel() const;
  bool isOnscreen() const;
  int sharingState() const;
  CGRect windowBounds() const;  // CGRectZero by default
  NSString* windowBoundsString() const;

  NSString* stringForKey_withDefaultValue(NSString* key, NSString* defaultValue) const;
  NSString* stringForKey(NSString* key) const { return stringForKey_withDefaultValue(key, nil); }
  NSNumber* numberForKey(NSString* key) const;
  // Only the boolean true itself counts (a number 1 does not).
  bool booleanForKey(NSString* key) const;

private:
  NSDictionary* mCGWindow = nil;  // retained
};

bool import_UQuartzDisplayCGWindow();
