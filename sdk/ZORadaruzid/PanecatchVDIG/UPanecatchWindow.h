// The window owners offered as inputs, and the image of one owner's windows on the screen.
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <libkern/OSAtomic.h>

#include <string>
#include <vector>

class UPanecatchWindow {
public:
  UPanecatchWindow() { UpdateWindowOwnerList(); }
  UPanecatchWindow(const UPanecatchWindow&) = delete;
  UPanecatchWindow& operator=(const UPanecatchWindow&) = delete;

  // Adds the owners of shared windows not yet listed; owners are never removed or reordered, so an
  // input keeps its owner while the device lives. The desktop's own owners are left out.
  void UpdateWindowOwnerList();
  // The owner at the index into `text` (empty when none); its characters, or null when empty.
  const char* GetWindowOwnerAtIndex(int index, std::string* text) const;
  int GetNumberOfUniqueWindowOwners() const;
  // The owner's windows on the screen, composited in the bounds of their union; null when the index
  // has no owner or the owner has no window on the screen. The caller releases it.
  CGImageRef CopyWindowOwnerImage(int index) const;

private:
  mutable OSSpinLock mLock = OS_SPINLOCK_INIT;
  std::vector<std::string> mWindowOwners;
};
