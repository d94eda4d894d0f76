/*
 * Turns the window server's list into a growing table of owner names, and an index in that table
 * into a picture of the owner's visible windows. The table is read and changed under one spin
 * lock, while the window server is asked with the lock free. The image call looks up the name
 * first and then lists the windows afresh, so it works from the present windows, not those seen at
 * the last update.
 */
#include "UPanecatchWindow.h"

#include <CoreX/UCoreCGWindowList.h>

#include <set>

namespace {

const std::set<std::string> kAlwaysExcludedSet = {"Spotlight", "Notification Center", "loginwindow",
                                                  "SystemUIServer", "Dock", "Window Server"};

std::string UTF8(CFStringRef string) {
  if (!string) return {};
  const CFIndex length = CFStringGetLength(string);
  // The maximum size is an upper bound for the encoding, so the terminator gives the real length
  // and the text is cut to it below.
  std::string text(size_t(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)) + 1, '\0');
  if (!CFStringGetCString(string, text.data(), CFIndex(text.size()), kCFStringEncodingUTF8)) return {};
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

}  // namespace

void UPanecatchWindow::UpdateWindowOwnerList() {
  // The list is read outside the lock: it asks the window server.
  std::set<std::string> owners;
  UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex, CFDictionaryRef window) {
    const std::string owner = UTF8(UCoreCGWindowInfo_GetWindowOwnerName(window));
    if (!kAlwaysExcludedSet.count(owner) && UCoreCGWindowInfo_GetSharingState(window) > 0) owners.insert(owner);
    return true;
  });
  OSSpinLockLock(&mLock);
  // The comparison and the append share one lock, so two updates running at once cannot list an
  // owner twice.
  for (const std::string& owner : owners) {
    bool listed = false;
    for (const std::string& known : mWindowOwners) listed = listed || known == owner;
    if (!listed) mWindowOwners.push_back(owner);
  }
  OSSpinLockUnlock(&mLock);
}

const char* UPanecatchWindow::GetWindowOwnerAtIndex(int index, std::string* text) const {
  text->clear();
  OSSpinLockLock(&mLock);
  if (index >= 0 && size_t(index) < mWindowOwners.size()) *text = mWindowOwners[size_t(index)];
  OSSpinLockUnlock(&mLock);
  // The pointer leads into the caller's string, not the table, which may move its strings when it
  // grows.
  return text->empty() ? nullptr : text->c_str();
}

int UPanecatchWindow::GetNumberOfUniqueWindowOwners() const {
  OSSpinLockLock(&mLock);
  const int count = int(mWindowOwners.size());
  OSSpinLockUnlock(&mLock);
  return count;
}

CGImageRef UPanecatchWindow::CopyWindowOwnerImage(int index) const {
  std::string owner;
  if (!GetWindowOwnerAtIndex(index, &owner)) return nullptr;
  CFStringRef name = CFStringCreateWithCString(nullptr, owner.c_str(), kCFStringEncodingUTF8);
  if (!name) return nullptr;
  std::vector<const void*> ids;
  UCoreCGWindowList_EnumWindowsWithOptions(kCGWindowListOptionAll, [&](CFIndex, CFDictionaryRef window) {
    if (UCoreCGWindowInfo_GetIsOnscreen(window) && UCoreCGWindowInfo_HasWindowOwnerName(window, name))
      ids.push_back(reinterpret_cast<const void*>(uintptr_t(UCoreCGWindowInfo_GetWindowID(window))));
    return true;
  });
  CFRelease(name);
  // The ids are plain numbers stored as pointers; null callbacks keep the array from retaining or
  // releasing them.
  CFArrayRef array = CFArrayCreate(nullptr, ids.data(), CFIndex(ids.size()), nullptr);
  CGImageRef image = CGWindowListCreateImageFromArray(CGRectNull, array, kCGWindowImageDefault);
  CFRelease(array);
  return image;
}
