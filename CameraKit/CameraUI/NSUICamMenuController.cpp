/*
 * Builds a menu of cameras below an anchor item and keeps a selection: an input name with an
 * optional device name. Choosing an item stores the selection and sends the controller's action;
 * the grabber is touched only when one of the grabber device methods is called, and the menu is
 * rebuilt after a change. A rebuild also rewrites the selection from the camera in use. The
 * grabber of the last rebuild is remembered without being owned, because a notification from
 * another controller rebuilds for it, so it must stay alive or be replaced while it is cached.
 */
#include "NSUICamMenuController.h"

#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>
#include <CoreX/CoreMachDebugLog.h>

#include <cstring>
#include <string>
#include <vector>

NSString* const NSUICamMenuController_AvailableCamerasChangedNotification =
    NSString::constant("NSUICamMenuController_AvailableCamerasChangedNotification");
NSString* const kNSUICamMenuNoCameraTitle = NSString::constant("No Camera");

bool import_NSUICamMenuController() { return import_NSUITargetActionView(); }

namespace {

using InputIterator = QCameraGrabberBase::InputIterator;

// Inputs never listed: the ones of our own output devices. The shared camera's device plug-in calls its
// device "Lumivex Mix Output"; a device of ours may also carry "(Lumivex)" in its name. An input matches
// when its name or its device's name holds one of these.
const char* const kExcludedInputPatterns[] = {"(Lumivex)", "Lumivex Mix Output", ""};

// A Pascal string: the first byte is the length and the text follows without a terminator. For a
// length byte of 3, bytes 1 to 3 are copied.
std::string Text(ConstStr255Param name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

// The search is case-sensitive and finds a pattern anywhere in a name, so "Desk (Lumivex) 2" is
// excluded.
bool IsExcluded(const InputIterator& input) {
  const std::string device = Text(input.deviceName), name = Text(input.inputName);
  for (const char* const* pattern = kExcludedInputPatterns; **pattern; ++pattern)
    if (name.find(*pattern) != std::string::npos || device.find(*pattern) != std::string::npos) return true;
  return false;
}

// The grabber's names are UTF-8 here; a name that is not is read as Mac Roman.
NSString* StringOf(ConstStr255Param name) {
  const std::string text = Text(name);
  // Invalid UTF-8 yields nil here. A lone byte 0x8E, for example, falls through and is read as "é"
  // in Mac Roman.
  if (NSString* s = NSString::stringWithUTF8String(text.c_str())) return s;
  NSString* s = NSString::alloc()->initWithBytes_length_encoding(text.data(), text.size(), NSMacOSRomanStringEncoding);
  return s ? s->autorelease() : ""_ns;
}

// A nil string equals nothing, not even another nil, so a missing selection matches no input.
bool SameText(NSString* a, NSString* b) { return a && b && a->isEqualToString(b); }

// What an input item stands for: its device and its input name.
NSArray* IdentityOf(const InputIterator& input) {
  // The order is fixed: device at index 0, input name at index 1. cameraSelectionChanged reads the
  // pair by these positions.
  return NSArray::arrayWithObjects({StringOf(input.deviceName), StringOf(input.inputName)});
}

// Checks the shape and the element types, which is what allows cameraSelectionChanged to use
// static_cast on the pair.
bool IsIdentity(id object) {
  auto* pair = dynamic_cast<NSArray*>(object);
  return pair && pair->count() == 2 && dynamic_cast<NSString*>(pair->objectAtIndex(0)) &&
         dynamic_cast<NSString*>(pair->objectAtIndex(1));
}

// The strings are plain pointers to autoreleased objects, so an entry is good only for the rebuild
// that made it.
struct ListedInput {
  InputIterator input;
  NSString* name;
  NSString* device;
};

}  // namespace

NS_DEFINE_CLASS(NSUICamMenuController, c) {
  c.property("mCameraMenuSeparator", &NSUICamMenuController::cameraMenuSeparator,
             &NSUICamMenuController::setCameraMenuSeparator);
  c.property("delegate", &NSUICamMenuController::delegate, &NSUICamMenuController::setDelegate);
  c.property("removeCameraMenuSeparatorPlaceholder", &NSUICamMenuController::removeCameraMenuSeparatorPlaceholder,
             &NSUICamMenuController::setRemoveCameraMenuSeparatorPlaceholder);
  c.property("cameraDeviceInputName", &NSUICamMenuController::cameraDeviceInputName,
             &NSUICamMenuController::setCameraDeviceInputName);
  c.method("cameraSelectionChanged:", &NSUICamMenuController::cameraSelectionChanged);
  c.method("cameraHardwareDeviceListChanged:", &NSUICamMenuController::cameraHardwareDeviceListChanged);
}

NSUICamMenuController::~NSUICamMenuController() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

id NSUICamMenuController::initTargetActionView() {
  mCameraDeviceInputName = nullptr;
  mCameraDeviceName = nullptr;
  mRemoveCameraMenuSeparatorPlaceholder = NO;
  // The nil object accepts posts from every sender, this controller included;
  // cameraHardwareDeviceListChanged sorts out its own.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      this, "cameraHardwareDeviceListChanged:"_sel, NSUICamMenuController_AvailableCamerasChangedNotification, nil);
  return this;
}

void NSUICamMenuController::updateForCameraGrabber(QCameraGrabberBase* grabber) {
  // Without an anchor there is no place to insert items, and the grabber is not remembered either.
  if (!mCameraMenuSeparator) return;
  mCachedCammeraGrabber = grabber;
  NSMenuItem* anchor = mCameraMenuSeparator;
  NSMenu* cameraMenu = anchor->menu();
  if (!VERIFY(cameraMenu)) return;
  // Removal starts just below the anchor, so the anchor and whatever stands above it survive each
  // rebuild.
  NSMenu_RemoveItemsFromIndex(cameraMenu, cameraMenu->indexOfItem(anchor) + 1);

  const bool hasChannel = grabber && grabber->mVideoChannel;
  InputIterator current;
  // True without a grabber, without a video channel, or when the grabber names no current camera.
  // The variable current may be read only when this is false.
  const bool noCamera = !(hasChannel && grabber->GetCurrentCamera(current));

  // The anchor has two forms: a separator, below which a new "No Camera" item is added each time,
  // or an ordinary item, which then serves as the "No Camera" item itself.
  NSMenuItem* noCameraItem = anchor;
  if (anchor->isSeparatorItem())
    noCameraItem = cameraMenu->addItemWithTitle_action_keyEquivalent(kNSUICamMenuNoCameraTitle,
                                                                     "cameraSelectionChanged:"_sel, ""_ns);
  cameraMenu->addItem(NSMenuItem::separatorItem());
  noCameraItem->setTarget(this);
  noCameraItem->setState(noCamera ? NSControlStateValueOn : NSControlStateValueOff);
  if (noCamera) selectInput(kNSUICamMenuNoCameraTitle, nil);
  // With the placeholder flag on, the "No Camera" item takes over as anchor. The next rebuild
  // finds an anchor that is no separator and reuses it, so this step happens once for each
  // separator.
  if (anchor->isSeparatorItem() && mRemoveCameraMenuSeparatorPlaceholder) {
    mCameraMenuSeparator = noCameraItem;  // holds the item while the old anchor goes
    cameraMenu->removeItem(anchor);
  }

  // All inputs are collected before any item is made, because a title depends on how many inputs
  // share its name.
  std::vector<ListedInput> listed;
  {
    QSGDeviceList list;
    if (grabber && grabber->GetCameraInputList(list)) {
      InputIterator input;
      for (bool more = list.GetFirstInput(input); more; more = list.GetNextInput(input))
        if (!IsExcluded(input)) listed.push_back({input, StringOf(input.inputName), StringOf(input.deviceName)});
    }
  }
  // Also reached without a grabber, or when every input found was excluded.
  if (listed.empty()) {
    NSMenuItem* none = cameraMenu->addItemWithTitle_action_keyEquivalent("No camera found"_ns, nullptr, ""_ns);
    none->setEnabled(NO);
    return;
  }
  for (const ListedInput& entry : listed) {
    // Inputs of one name (cameras of one model) are told apart by their device.
    size_t sameName = 0;
    // The entry counts itself, so a unique name gives 1. Two inputs "Cam" on devices "A" and "B"
    // give 2 each and are titled "Cam (A)" and "Cam (B)".
    for (const ListedInput& other : listed) sameName += SameText(other.name, entry.name);
    NSString* title = sameName > 1 ? NSString::stringWithFormat("%@ (%@)"_ns, entry.name, entry.device) : entry.name;
    NSMenuItem* item = cameraMenu->addItemWithTitle_action_keyEquivalent(title, "cameraSelectionChanged:"_sel, ""_ns);
    item->setTarget(this);
    // The identity travels with the item because the title may carry the device in brackets and so
    // is no longer the input's name.
    item->setRepresentedObject(IdentityOf(entry.input));
    // Both names must agree, otherwise two cameras of one model would both be ticked.
    const bool isCurrent = !noCamera && Text(entry.input.deviceName) == Text(current.deviceName) &&
                           Text(entry.input.inputName) == Text(current.inputName);
    // Stores the plain input name, not the title, since findSelectedInput compares with plain
    // names.
    if (isCurrent) selectInput(entry.name, entry.device);
    if (hasChannel) item->setState(isCurrent ? NSControlStateValueOn : NSControlStateValueOff);
  }
}

// With active set, the search walks the grabber's own cameras, whose iterators can be compared
// with the current one and switched to; otherwise it walks the device list, which serves before a
// channel exists. The first match wins and is left in input. A nil device accepts any device, so a
// selection by name alone takes the first input of that name. After false, input holds nothing of
// use.
bool NSUICamMenuController::findSelectedInput(QCameraGrabberBase* grabber, InputIterator& input, bool active) {
  NSString* name = mCameraDeviceInputName;
  NSString* device = mCameraDeviceName;
  auto matches = [&](const InputIterator& candidate) {
    return !IsExcluded(candidate) && SameText(StringOf(candidate.inputName), name) &&
           (!device || SameText(StringOf(candidate.deviceName), device));
  };
  if (active) {
    for (bool more = grabber->GetFirstCamera(input); more; more = grabber->GetNextCamera(input))
      if (matches(input)) return true;
    return false;
  }
  QSGDeviceList list;
  if (!grabber->GetCameraInputList(list)) return false;
  for (bool more = list.GetFirstInput(input); more; more = list.GetNextInput(input))
    if (matches(input)) return true;
  return false;
}

BOOL NSUICamMenuController::changeCameraGrabberDevice(QCameraGrabberBase* grabber) {
  NSString* name = cameraDeviceInputName();
  // The getter has already reported a missing name, so this only leaves without touching the
  // grabber.
  if (!grabber || !name) return NO;
  if (!name->isEqualToString(kNSUICamMenuNoCameraTitle)) {
    bool done = false;
    if (!grabber->mVideoChannel) {
      // Straight onto the chosen input where it can be found: the default device may be the other camera's.
      InputIterator chosen;
      const bool found = findSelectedInput(grabber, chosen, false);
      grabber->OpenCamera(found ? &chosen : nullptr);
      done = true;
    }
    // Also runs right after an open. If the grabber came up on another camera it is switched to
    // the selected one; if it is already there, the comparison avoids a needless switch. With a
    // channel already open and nothing to switch, done stays false and the menus are left alone.
    if (grabber->mVideoChannel) {
      InputIterator input, current;
      if (findSelectedInput(grabber, input, true) && !(grabber->GetCurrentCamera(current) && current == input)) {
        grabber->SwitchToCamera(input);
        done = true;
      }
    }
    if (!done) return NO;
  } else {
    grabber->SetAutoOpenCameraPluggedIn(false, 1.0f);
    grabber->StopCamera();
  }
  // The own menu is rebuilt before the post, because observers are called before the post returns
  // and should find this controller up to date.
  updateForCameraGrabber(grabber);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSUICamMenuController_AvailableCamerasChangedNotification, this);
  return YES;
}

BOOL NSUICamMenuController::useNextCameraGrabberDevice(QCameraGrabberBase* grabber) {
  if (!grabber || !grabber->UseNextCamera()) return NO;
  // The rebuild takes the new current camera over as the selection. No notification is posted
  // here, unlike in changeCameraGrabberDevice.
  updateForCameraGrabber(grabber);
  return YES;
}

BOOL NSUICamMenuController::usePrevCameraGrabberDevice(QCameraGrabberBase* grabber) {
  if (!grabber || !grabber->UsePrevCamera()) return NO;
  updateForCameraGrabber(grabber);
  return YES;
}

void NSUICamMenuController::cameraHardwareDeviceListChanged(NSNotification* notification) {
  // A controller's own post is skipped, as it has just rebuilt its menu; one that has not seen a
  // grabber yet has nothing to rebuild for.
  if (notification && notification->object() != this && mCachedCammeraGrabber)
    updateForCameraGrabber(mCachedCammeraGrabber);
}

void NSUICamMenuController::cameraSelectionChanged(id sender) {
  auto* item = dynamic_cast<NSMenuItem*>(sender);
  if (!item || !item->title() || item->title()->length() == 0) return;
  if (id identity = item->representedObject(); IsIdentity(identity)) {
    auto* pair = static_cast<NSArray*>(identity);
    selectInput(static_cast<NSString*>(pair->objectAtIndex(1)), static_cast<NSString*>(pair->objectAtIndex(0)));
  } else {
    // The "No Camera" item carries no identity, so its title becomes the selection, with no
    // device.
    setCameraDeviceInputName(item->title());
  }
  performTargetActionWithObject(this);
}

void NSUICamMenuController::setCameraDeviceInputName(NSString* name) { selectInput(name, nil); }

void NSUICamMenuController::selectInput(NSString* name, NSString* device) {
  NS::Ref<NSString> kept(name);  // the caller's string may be the one held now
  mCameraDeviceInputName = name;
  mCameraDeviceName = device;
  // The selection is stored before the delegate is told, and the message is queued without
  // waiting, so the delegate runs later and finds the new values. A rebuild comes through here as
  // well, so the delegate also hears of selections the user did not make.
  if (mDelegate && mDelegate->respondsToSelector("camMenuControllerDidSelectCameraDeviceName:"_sel))
    mDelegate->performSelectorOnMainThread_withObject_waitUntilDone("camMenuControllerDidSelectCameraDeviceName:"_sel,
                                                                    name, NO);
}

NSString* NSUICamMenuController::cameraDeviceInputName() const {
  // A missing name is reported but still returned as nil; callers have to check it.
  if (!mCameraDeviceInputName) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "_cameraDeviceInputName");
  return mCameraDeviceInputName.get();
}
