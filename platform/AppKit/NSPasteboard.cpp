#include "NSPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <mutex>

NSString* const NSPasteboardTypeString = NSString::constant("public.utf8-plain-text");
NSString* const NSStringPboardType = NSPasteboardTypeString;

namespace {

std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

// The desktop clipboard, when a Qt GUI application runs on this (its main) thread.
QClipboard* DesktopClipboard() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  return QGuiApplication::clipboard();
}

}  // namespace

NS_DEFINE_CLASS(NSPasteboard, c) {
  c.classMethod("generalPasteboard", &NSPasteboard::generalPasteboard);
  c.method("declareTypes:owner:", &NSPasteboard::declareTypes_owner);
  c.method("setString:forType:", &NSPasteboard::setString_forType);
  c.method("stringForType:", &NSPasteboard::stringForType);
}

NSPasteboard::~NSPasteboard() {
  if (mStrings) mStrings->release();
  if (mTypes) mTypes->release();
}

NSPasteboard* NSPasteboard::generalPasteboard() {
  static NSPasteboard* const general = [] {
    NSPasteboard* p = NSPasteboard::new_();
    p->mStrings = NSMutableDictionary::new_();
    p->mTypes = NSMutableArray::new_();
    return p;
  }();
  return general;
}

NSInteger NSPasteboard::clearContents() {
  std::lock_guard guard(Lock());
  mStrings->removeAllObjects();
  mTypes->removeAllObjects();
  return ++mChangeCount;
}

NSInteger NSPasteboard::declareTypes_owner(NSArray* types, id) {
  std::lock_guard guard(Lock());
  clearContents();
  if (types)
    for (id type : *types)
      if (dynamic_cast<NSString*>(type)) mTypes->addObject(type);
  return mChangeCount;
}

BOOL NSPasteboard::setString_forType(NSString* string, NSString* type) {
  std::lock_guard guard(Lock());
  if (!string || !type || !mTypes->containsObject(type)) return NO;
  NS::Ref<NSString> copied = NS::Ref<NSString>::Adopt(string->copy());
  mStrings->setObject_forKey(copied, type);
  if (type->isEqualToString(NSPasteboardTypeString))
    if (QClipboard* clipboard = DesktopClipboard()) clipboard->setText(QString::fromStdString(copied->utf8()));
  return YES;
}

NSString* NSPasteboard::stringForType(NSString* type) {
  std::lock_guard guard(Lock());
  if (!type) return nil;
  // Text another program put on the desktop clipboard since we last wrote wins.
  if (type->isEqualToString(NSPasteboardTypeString))
    if (QClipboard* clipboard = DesktopClipboard()) {
      const QString text = clipboard->text();
      auto* ours = dynamic_cast<NSString*>(mStrings->objectForKey(type));
      if (!text.isEmpty() && (!ours || QString::fromStdString(ours->utf8()) != text))
        return NSString::fromUTF8(text.toStdString());
    }
  auto* string = dynamic_cast<NSString*>(mStrings->objectForKey(type));
  return string ? string->retain()->autorelease() : nil;
}

NSArray* NSPasteboard::types() {
  std::lock_guard guard(Lock());
  return NSArray::arrayWithArray(mTypes);
}

NSInteger NSPasteboard::changeCount() const {
  std::lock_guard guard(Lock());
  return mChangeCount;
}
