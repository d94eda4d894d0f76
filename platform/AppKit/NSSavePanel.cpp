/*
 * Builds a proposed path from the directory, name and required extension, gets an answer for it,
 * and keeps the result as a URL. Ask chooses the source of the answer: a Qt dialog on the
 * application's GUI thread, the scripted answer elsewhere. The scripted answer and the last
 * proposal are shared by all panels and guarded by one lock.
 */
#include "NSSavePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QThread>

#include <climits>
#include <mutex>

namespace {

std::mutex sScriptLock;
std::optional<std::string> sScripted;
std::string sLastProposed;

// Gives an empty string for a null URL or a path that does not fit the buffer; true resolves a
// relative URL against its base.
std::string PathOf(CFURLRef url) {
  UInt8 path[PATH_MAX];
  if (url && CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return reinterpret_cast<const char*>(path);
  return {};
}

// The comparison heeds case: for type "txt", "a.txt" passes and "a.TXT" does not. An empty type
// accepts any path.
bool HasExtension(const std::string& path, const std::string& type) {
  if (type.empty()) return true;
  const std::string suffix = "." + type;
  return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> Ask(const std::string& proposed, const std::string& type) {
  // Qt widgets may be used on the GUI thread only, and a plain QCoreApplication has none, so the
  // cast yields null for it.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app && QThread::currentThread() == app->thread()) {
    const QString filter = type.empty() ? QString() : QString::fromStdString("*." + type);
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(proposed), filter);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  }
  std::lock_guard guard(sScriptLock);
  return sScripted;
}

}  // namespace

// The answer is not used up by a run; it stays until the next call replaces it.
void NSSavePanel_ScriptAnswer(std::optional<std::string> path) {
  std::lock_guard guard(sScriptLock);
  sScripted = std::move(path);
}

std::string NSSavePanel_LastProposedPath() {
  std::lock_guard guard(sScriptLock);
  return sLastProposed;
}

NS_DEFINE_CLASS(NSSavePanel, c) {
  c.method("runModal", &NSSavePanel::runModal);
  c.method("setRequiredFileType:", &NSSavePanel::setRequiredFileType);
}

NSSavePanel::~NSSavePanel() {
  if (mDirectoryURL) CFRelease(mDirectoryURL);
  if (mURL) CFRelease(mURL);
}

NSSavePanel* NSSavePanel::savePanel() {
  auto* panel = static_cast<NSSavePanel*>(alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 640, 420), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable, NSBackingStoreBuffered, YES));
  return panel ? panel->autorelease() : nullptr;
}

// copy returns a reference the caller owns; Adopt takes it over without a further retain.
void NSSavePanel::setRequiredFileType(NSString* type) { mRequiredFileType = type ? NS::Ref<NSString>::Adopt(type->copy()) : nullptr; }

void NSSavePanel::setNameFieldStringValue(NSString* name) { mName = name ? NS::Ref<NSString>::Adopt(name->copy()) : nullptr; }

void NSSavePanel::setDirectoryURL(CFURLRef url) {
  if (url) CFRetain(url);
  if (mDirectoryURL) CFRelease(mDirectoryURL);
  mDirectoryURL = url;
}

NSModalResponse NSSavePanel::runModalForDirectory_file(NSString* directory, NSString* file) {
  if (directory) {
    const std::string d = directory->utf8();
    if (CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(d.data()),
                                                               CFIndex(d.size()), true)) {
      // The setter retains the URL, so the reference from the create call is released right after.
      setDirectoryURL(url);
      CFRelease(url);
    }
  }
  if (file) setNameFieldStringValue(file);
  return runModal();
}

NSModalResponse NSSavePanel::runModal() {
  // The old result goes first, so a cancelled run leaves no URL from an earlier one.
  if (mURL) CFRelease(mURL);
  mURL = nullptr;
  const std::string type = mRequiredFileType ? mRequiredFileType->utf8() : std::string();
  std::string proposed = PathOf(mDirectoryURL);
  if (mName) {
    // Directory "/tmp", name "a" and type "txt" give "/tmp/a.txt"; without a name the directory
    // alone is proposed.
    if (!proposed.empty() && proposed.back() != '/') proposed += '/';
    proposed += mName->utf8();
    if (!HasExtension(proposed, type)) proposed += "." + type;
  }
  {
    // The lock must be let go before Ask, which may take the same non-recursive mutex.
    std::lock_guard guard(sScriptLock);
    sLastProposed = proposed;
  }
  std::optional<std::string> chosen = Ask(proposed, type);
  if (!chosen || chosen->empty()) return NSModalResponseCancel;
  std::string path = *chosen;
  // The answer may lack the extension whether typed or scripted, so it is checked again.
  if (!HasExtension(path, type)) path += "." + type;
  mURL = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()), false);
  return mURL ? NSModalResponseOK : NSModalResponseCancel;
}

NSString* NSSavePanel::filename() const {
  return mURL ? NSString::fromUTF8(PathOf(mURL)) : nil;
}
