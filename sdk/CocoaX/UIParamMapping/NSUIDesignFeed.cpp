/*
 * Collects named designs from a property list in the bundle, from an archive in the user defaults
 * and from downloaded Atom feeds, and offers them as design codes or menu items. A refresh starts
 * a background download; its reply replaces the feed designs, and when an update URL is set a
 * second download is merged over them before the change is announced. Feed designs win over
 * built-in ones of the same name and are guarded by a lock on the object. The menu class filters
 * the designs and rebuilds its items on each announcement, while UBloggerFeedData builds feed URLs
 * from hosts named in the user defaults.
 */
#include "NSUIDesignFeed.h"

#include "NSUIBookmarksTarget.h"
#include "NSUIDesignCodes.h"

#include <CocoaX/CocoaFoundation/NSDictionary_PropertyListArchiving.h>
#include <CoreX/CoreMachDebugLog.h>
#include <Foundation/NSPropertySetters.h>

#include <cctype>
#include <climits>
#include <string>

bool import_NSUIDesignFeed() { return import_ATOM_FEED() && import_NSUIBookmarksTarget() && import_NSUIDesignCodes(); }
bool import_NSUIDesignFeedMenu() { return import_NSUIDesignFeed(); }
bool import_UBloggerFeedData() { return true; }

namespace {

// A relative URL is resolved against its base. An empty string stands for a null URL or a path
// longer than the buffer, and callers test for it.
std::string PathOf(CFURLRef url) {
  UInt8 path[PATH_MAX];
  if (url && CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return reinterpret_cast<const char*>(path);
  return {};
}

// The comparison is sent to the keys by selector, so they have to be strings. Nil or empty designs
// give an empty array.
NSArray* SortedNames(NSDictionary* designs) {
  if (!designs || designs->count() == 0) return NSArray::array();
  return designs->allKeys()->sortedArrayUsingSelector("caseInsensitiveCompare:"_sel);
}

// A host name label or dotted host: letters, digits, "-" and ".", not empty.
bool IsHostText(NSString* text) {
  // Characters such as "/" and ":" are refused, so a setting can name a host but cannot add a path
  // or port to the URL built from it.
  if (!text || text->length() == 0) return false;
  // isalnum is defined for unsigned char values; where char is signed, UTF-8 bytes outside ASCII
  // would be negative without the cast.
  for (char c : text->utf8())
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return true;
}

// A missing setting and one that is not a host both give nil, and the URL methods then answer nil
// as well.
NSString* Setting(NSString* key) {
  NSString* value = NSUserDefaults::standardUserDefaults()->stringForKey(key);
  return IsHostText(value) ? value : nil;
}

// A label as one URL path segment.
NSString* Escaped(NSString* label) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works on UTF-8 bytes, so one character can give several escapes: "é" is C3 A9 and becomes
  // "%C3%A9", a blank becomes "%20". A "/" becomes "%2F" and so cannot split the label into two
  // segments.
  for (unsigned char c : label->utf8()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
  }
  return NSString::fromUTF8(out);
}

}  // namespace

// NSUIDesignFeed

NS_DEFINE_CLASS(NSUIDesignFeed, c) {
  // The downloads reply by selector, so the two completion names here must match those given to
  // StartGet.
  c.method("thread_HTTP_GET_primary_completed:", &NSUIDesignFeed::thread_HTTP_GET_primary_completed);
  c.method("thread_HTTP_GET_secondary_completed:", &NSUIDesignFeed::thread_HTTP_GET_secondary_completed);
  c.method("designDictionaryChanged:", &NSUIDesignFeed::designDictionaryChanged);
  c.method("updateDesignDictionary:", &NSUIDesignFeed::updateDesignDictionary);
  c.classMethod("builtinDesignsWithCategoryName:", &NSUIDesignFeed::builtinDesignsWithCategoryName);
  c.property("delegate", &NSUIDesignFeed::delegate, &NSUIDesignFeed::setDelegate);
}

NSUIDesignFeed::~NSUIDesignFeed() {
  // A download still running must not reply to a feed that is gone.
  if (mPendingGets)
    for (id get : *mPendingGets) static_cast<ATOM_FEED_HTTP_GET*>(get)->cancel();
  NS::SetRetained(mPendingGets, static_cast<NSMutableArray*>(nullptr));
  NS::SetRetained(mFeedDesigns, static_cast<NSDictionary*>(nullptr));
  NS::SetRetained(mBuiltin, static_cast<NSDictionary*>(nullptr));
  NS::SetRetained(mLastGet, static_cast<ATOM_FEED_HTTP_GET*>(nullptr));
  for (NSString** field : {&mCategory, &mFeedURL, &mUpdateURL, &mPrefsKey}) NS::SetCopied(*field, nil);
}

// Loads what is available locally, the built-in designs and the ones saved earlier; no download
// starts until refreshFeedDictionaryFromWebWithHTTP is called.
NSUIDesignFeed* NSUIDesignFeed::initFeedWithCategory_feedURL_prefsKey_updateURL(NSString* category, NSString* feedURL,
                                                                                NSString* prefsKey, NSString* updateURL) {
  if (!init()) return nil;
  NS::SetCopied(mCategory, category);
  NS::SetCopied(mFeedURL, feedURL);
  NS::SetCopied(mPrefsKey, prefsKey);
  // Must exist before the first StartGet, which adds each download to it.
  mPendingGets = NSMutableArray::new_();
  setFeedDesignDictionary(NSDictionary::dictionary());
  NS::SetRetained(mBuiltin, builtinDesignsWithCategoryName(getClass(), category));
  // Designs saved by an earlier run are in place before any download. If the archive holds no
  // dictionary, mFeedDesigns becomes null, which merging and lookup take as no feed designs.
  if (prefsKey) setFeedDesignDictionary(designsDictionaryFromPrefs(prefsKey));
  NS::SetCopied(mUpdateURL, updateURL);
  return this;
}

NSUIDesignFeed* NSUIDesignFeed::designFeedWithCategory_feedURL_prefsKey_updateURL(NSString* category, NSString* feedURL,
                                                                                 NSString* prefsKey, NSString* updateURL) {
  NSUIDesignFeed* feed = NSUIDesignFeed::alloc()->initFeedWithCategory_feedURL_prefsKey_updateURL(category, feedURL,
                                                                                                  prefsKey, updateURL);
  return feed ? feed->autorelease() : nil;
}

NSUIDesignFeed* NSUIDesignFeed::designFeedWithCategory_feedURL_prefsKey(NSString* category, NSString* feedURL,
                                                                        NSString* prefsKey) {
  return designFeedWithCategory_feedURL_prefsKey_updateURL(category, feedURL, prefsKey, nil);
}

// A missing path, an unreadable file and data that is no property list all end in an empty
// dictionary, so callers need no nil check. Just the exception is reported.
NSDictionary* NSUIDesignFeed::loadDesignsPropertyListWithURL(CFURLRef url) {
  const std::string path = PathOf(url);
  NSData* data = path.empty() ? nil : NSData::dataWithContentsOfFile(NSString::fromUTF8(path));
  if (!data) return NSDictionary::dictionary();
  try {
    NSDictionary* designs = NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData(data);
    return designs ? designs : NSDictionary::dictionary();
  } catch (const NS::Exception&) {
    _CoreMachDebugVerifyBody("loadDesignsPropertyListWithURL", __FILE__, __LINE__, "dictionaryWithPropertyListData");
    return NSDictionary::dictionary();
  }
}

// The atomic write replaces the file in one step, so a write that fails midway does not leave half
// a list in its place.
BOOL NSUIDesignFeed::saveDesigns_propertyListWithURL(NSDictionary* designs, CFURLRef url) {
  if (!designs) return NO;
  const std::string path = PathOf(url);
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(designs);
  return data && !path.empty() && data->writeToFile_atomically(NSString::fromUTF8(path), YES);
}

// The category is the resource's name: the category "Themes" reads Themes.plist from the main
// bundle. Without such a resource there are no built-in designs.
NSDictionary* NSUIDesignFeed::builtinDesignsWithCategoryName(Class, NSString* category) {
  NSString* path = category ? NSBundle::mainBundle()->pathForResource_ofType(category, "plist"_ns) : nil;
  if (!path) return NSDictionary::dictionary();
  // The length is counted in UTF-8 bytes, not characters, as CFURL expects. The URL comes from a
  // Create function, so it is released below.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path->UTF8String()),
                                                         CFIndex(path->utf8().size()), false);
  NSDictionary* designs = loadDesignsPropertyListWithURL(url);
  if (url) CFRelease(url);
  return designs;
}

NSDictionary* NSUIDesignFeed::designsDictionaryFromPrefs(NSString* key) {
  if (!key) return NSDictionary::dictionary();
  NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(key);
  if (!data) return NSDictionary::dictionary();
  try {
    // The stored values are feed items, so their class is handed to the archive reader.
    NSDictionary* designs =
        NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(data, key, {ATOM_FEED_ITEM::class_()});
    return designs;  // nil when the archive holds no dictionary under the key
  } catch (const NS::Exception&) {
    _CoreMachDebugVerifyBody("designsDictionaryFromPrefs", __FILE__, __LINE__, "dictionaryWithPropertyListData_andKey");
    return NSDictionary::dictionary();
  }
}

// The key names both the user defaults entry and the dictionary inside the archive, so
// designsDictionaryFromPrefs must be given the same one.
BOOL NSUIDesignFeed::setPrefsDesignsDictionary_prefsKey(NSDictionary* designs, NSString* key) {
  if (!designs || !key) return NO;
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(designs, key);
  if (!data) return NO;
  NSUserDefaults::standardUserDefaults()->setObject_forKey(data, key);
  return YES;
}

NSDictionary* NSUIDesignFeed::feedDesignDictionary() const { return mFeedDesigns; }

// updateDesignDictionary calls this while it holds the same lock, so the lock has to let its own
// thread in again.
void NSUIDesignFeed::setFeedDesignDictionary(NSDictionary* designs) {
  NS::Synchronized lock(this);
  // The copy is made before the old dictionary is released, because the argument may be that
  // dictionary or be kept alive by it. It is already owned and needs no retain.
  NSDictionary* copied = designs ? designs->copy() : nullptr;
  if (mFeedDesigns) mFeedDesigns->release();
  mFeedDesigns = copied;
}

// With built-in designs A and B and feed designs B and C, the result holds A, the feed's B, and C.
// The values differ in kind: lookup expects settings dictionaries among the built-in designs and
// ATOM_FEED_ITEM objects among the feed's. The caller gets a new dictionary, so changing it does
// not touch the feed.
NSDictionary* NSUIDesignFeed::designDictionary() {
  NS::Synchronized lock(this);
  NSMutableDictionary* merged = mBuiltin ? mBuiltin->mutableCopy() : NSMutableDictionary::new_();
  if (mFeedDesigns) merged->addEntriesFromDictionary(mFeedDesigns);
  return merged->autorelease();
}

NSArray* NSUIDesignFeed::designNames() {
  NS::Synchronized lock(this);
  return SortedNames(designDictionary());
}

NSString* NSUIDesignFeed::feedDesignCodeStringForDesignNamed(NSString* name) {
  NS::Synchronized lock(this);
  if (!name || !mFeedDesigns) return nil;
  auto* item = dynamic_cast<ATOM_FEED_ITEM*>(mFeedDesigns->objectForKey(name));
  if (!item || !item->content()) return nil;
  // Copied under the lock, so the text stays valid when a download replaces the designs.
  return item->content()->copy()->autorelease();
}

// The feed's text comes first; a built-in design is a settings dictionary and is written as text
// here. A name found in neither gives a text of markers alone, since scriptFromDictionary takes
// nil as empty settings.
NSString* NSUIDesignFeed::designCodeStringForDesignNamed(NSString* name) {
  if (NSString* text = feedDesignCodeStringForDesignNamed(name)) return text;
  auto* settings = dynamic_cast<NSDictionary*>(name && mBuiltin ? mBuiltin->objectForKey(name) : nil);
  return NSObject_NSUIBookmarksTarget::scriptFromDictionary(settings);
}

id NSUIDesignFeed::designNamed(NSString* name) {
  NSString* text = designCodeStringForDesignNamed(name);
  return text ? NSUIDesignCodes::codesWithCodeString_title(text, name) : nil;
}

// The download is kept in mPendingGets until its reply, which lets the destructor cancel those
// still running.
void NSUIDesignFeed::StartGet(NSString* url, SEL reply) {
  ATOM_FEED_HTTP_GET* get =
      ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction_timeout_maximumSize(url, this, reply, mTimeout, mMaximumSize);
  if (get) mPendingGets->addObject(get);
}

// YES means that the download was asked for, not that it succeeded; its result arrives in
// thread_HTTP_GET_primary_completed.
BOOL NSUIDesignFeed::refreshFeedDictionaryFromWebWithHTTP() {
  if (!mFeedURL) return NO;
  StartGet(mFeedURL, "thread_HTTP_GET_primary_completed:"_sel);
  return YES;
}

void NSUIDesignFeed::KeepGet(ATOM_FEED_HTTP_GET* get) {
  // mLastGet takes its reference first. Removing the download from the array could otherwise free
  // it while the completion method still reads its feed.
  NS::SetRetained(mLastGet, get);
  mPendingGets->removeObjectIdenticalTo(get);
}

void NSUIDesignFeed::thread_HTTP_GET_primary_completed(ATOM_FEED_HTTP_GET* get) {
  if (!get) return;
  KeepGet(get);
  // Replies come only for downloaded feeds; a get without one changes nothing.
  if (ATOM_FEED* feed = get->atomFeed(); feed && feed->isFeedDocument()) setFeedDesignDictionary(feed->feedEntries());
  else return;
  // With an update URL the announcement waits for the second download, so the delegate sees both
  // results together.
  if (mUpdateURL) StartGet(mUpdateURL, "thread_HTTP_GET_secondary_completed:"_sel);
  else designDictionaryChanged(mFeedURL);
}

void NSUIDesignFeed::thread_HTTP_GET_secondary_completed(ATOM_FEED_HTTP_GET* get) {
  if (!get) return;
  KeepGet(get);
  ATOM_FEED* feed = get->atomFeed();
  // An answer that is not a feed leaves the designs of the first download as they are.
  if (!feed || !feed->isFeedDocument()) return;
  // The merge comes before the announcement because the menu reads the designs during it.
  updateDesignDictionary(feed->feedEntries());
  designDictionaryChanged(mUpdateURL);
}

// Unlike the first download, an update adds to the feed designs: A and B updated with a new B and
// C give A, the new B, and C.
void NSUIDesignFeed::updateDesignDictionary(id designs) {
  if (!designs) return;
  auto* update = dynamic_cast<NSDictionary*>(designs);
  if (!update) {
    _CoreMachDebugVerifyBody("updateDesignDictionary", __FILE__, __LINE__, "updateDictionary");
    return;
  }
  // The lock spans reading, merging and storing; without it a change made by another thread in
  // between would be lost.
  NS::Synchronized lock(this);
  if (mFeedDesigns && mFeedDesigns->count() > 0) {
    // The mutable copy is owned and released at the end of the block; setFeedDesignDictionary
    // keeps a copy of its own.
    NS::Ref<NSMutableDictionary> merged = NS::Ref<NSMutableDictionary>::Adopt(mFeedDesigns->mutableCopy());
    merged->addEntriesFromDictionary(update);
    setFeedDesignDictionary(merged);
  } else {
    setFeedDesignDictionary(update);
  }
}

// The sender is the URL whose download finished, or the menu itself after a refresh of the menu. A
// delegate without the method is passed over.
void NSUIDesignFeed::designDictionaryChanged(id sender) {
  if (mDelegate && mDelegate->respondsToSelector("designFeedUpdated:"_sel))
    mDelegate->performSelector_withObject("designFeedUpdated:"_sel, sender);
}

// Saves the feed designs without the built-in ones, which are read from the bundle each time.
BOOL NSUIDesignFeed::saveToUserDefaults() {
  NS::Synchronized lock(this);
  if (!mPrefsKey || !mFeedDesigns) return NO;
  return setPrefsDesignsDictionary_prefsKey(mFeedDesigns, mPrefsKey);
}

NSString* NSUIDesignFeed::description() const {
  NSUIDesignFeed* self = const_cast<NSUIDesignFeed*>(this);
  return NSString::stringWithFormat("<%@ name:%@ url:%@ (designDictionary: %d items)>"_ns, className(), mCategory,
                                    mFeedURL, int(self->designDictionary()->count()));
}

// NSUIDesignFeedMenu

NS_DEFINE_CLASS(NSUIDesignFeedMenu, c) {}

NSUIDesignFeedMenu* NSUIDesignFeedMenu::initFeedMenuWithCategory_feedURL_prefsKey_updateURL(
    NSString* category, NSString* feedURL, NSString* prefsKey, NSString* updateURL) {
  if (!initFeedWithCategory_feedURL_prefsKey_updateURL(category, feedURL, prefsKey, updateURL)) return nil;
  mFrom = mTo = mTarget = nullptr;
  mAction = nullptr;
  mFilter = NO;
  return this;
}

// Allocates through the given class, so a subclass gets an instance of itself; a class that is not
// a feed menu gives nil.
NSUIDesignFeedMenu* NSUIDesignFeedMenu::designFeedMenuWithCategory_feedURL_prefsKey_updateURL(
    Class self, NSString* category, NSString* feedURL, NSString* prefsKey, NSString* updateURL) {
  auto* feed = dynamic_cast<NSUIDesignFeedMenu*>(self->alloc());
  if (!feed) return nil;
  NSUIDesignFeedMenu* made = feed->initFeedMenuWithCategory_feedURL_prefsKey_updateURL(category, feedURL, prefsKey, updateURL);
  return made ? made->autorelease() : nil;
}

// The second separator is optional, and nil stands for the end of the menu. When a needed argument
// is missing, the earlier setup stays as it was.
BOOL NSUIDesignFeedMenu::setDesignMenuFromSeparator_toSeparator_withTarget_withAction(id from, id to, id target, SEL action) {
  if (!from || !target || !action) return NO;
  mFrom = from;
  mTo = to;
  mTarget = target;
  mAction = action;
  return YES;
}

BOOL NSUIDesignFeedMenu::refreshDesignMenuFromSeparator_toSeparator_withTarget_withAction(id from, id to, id target,
                                                                                         SEL action) {
  if (!setDesignMenuFromSeparator_toSeparator_withTarget_withAction(from, to, target, action)) return NO;
  // Goes through the common announcement, so the delegate is told as well as the menu rebuilt.
  designDictionaryChanged(this);
  return YES;
}

BOOL NSUIDesignFeedMenu::setDesignMenu_withTarget_withAction(id separator, id target, SEL action) {
  return setDesignMenuFromSeparator_toSeparator_withTarget_withAction(separator, nil, target, action);
}

BOOL NSUIDesignFeedMenu::refreshDesignMenu_withTarget_withAction(id separator, id target, SEL action) {
  return refreshDesignMenuFromSeparator_toSeparator_withTarget_withAction(separator, nil, target, action);
}

// Puts the filter in front of whoever asks for the designs, including the menu builder.
NSDictionary* NSUIDesignFeedMenu::designDictionary() { return filteredDesignsByRequirements(); }

NSDictionary* NSUIDesignFeedMenu::filteredDesignsByRequirements() {
  // Takes the merged designs directly; designDictionary would call back into this method without
  // end.
  NSDictionary* designs = MergedDesigns();
  if (!designs) return NSDictionary::dictionary();
  // Filtering needs both the flag and a class that answers "shouldFilterDesign:".
  if (!mFilter || !respondsToSelector("shouldFilterDesign:"_sel)) return designs->copy()->autorelease();
  NSMutableDictionary* kept = designs->mutableCopy()->autorelease();
  bool dropped = false;
  for (id name : *designs->allKeys()) {
    id design = designNamed(static_cast<NSString*>(name));
    auto* answer = design ? dynamic_cast<NSNumber*>(performSelector_withObject("shouldFilterDesign:"_sel, design)) : nil;
    // YES drops the design. An answer that is no number, or a design that cannot be made, keeps
    // the name. Removal works on the mutable copy while the names come from the original.
    if (answer && answer->boolValue()) {
      kept->removeObjectForKey(name);
      dropped = true;
    }
  }
  return dropped ? kept : designs;
}

NSArray* NSUIDesignFeedMenu::filteredDesignNames() { return SortedNames(filteredDesignsByRequirements()); }

void NSUIDesignFeedMenu::buildMenuWithTarget_withAction(id target, SEL action) {
  if (!mFrom || !mFrom->respondsToSelector("isSeparatorItem"_sel)) return;
  // The starting item has to be a separator still; otherwise the menu is left untouched.
  auto* isSeparator = dynamic_cast<NSNumber*>(mFrom->performSelector("isSeparatorItem"_sel));
  if (!isSeparator || !isSeparator->boolValue()) return;
  NS::Ref<NSDictionary> designs = designDictionary();
  if (!designs) return;
  id menu = mFrom->performSelector("menu"_sel);
  if (!menu) return;
  // The array is held because the items after the second separator are put back from it by their
  // old indexes.
  NS::Ref<NSArray> items = dynamic_cast<NSArray*>(menu->performSelector("itemArray"_sel));
  if (!items) return;
  const NSUInteger fromIndex = items->indexOfObjectIdenticalTo(mFrom);
  if (fromIndex == NSNotFound) return;
  // For the items Open, S1, X, Y, S2, Quit with separators S1 and S2, first is 2 and end is 4.
  // Items 5 down to 2 are removed, last first so that the lower indexes stay valid; the designs
  // are added, then S2 and Quit return. When end equals first there are simply no old designs to
  // replace.
  const NSUInteger first = fromIndex + 1;
  NSUInteger end = items->count();
  if (mTo) {
    end = items->indexOfObjectIdenticalTo(mTo);
    if (end == NSNotFound || end < first) return;  // the second separator is gone or before the first
  }
  // The menu is changed through its basic messages: remove everything after the first separator, append
  // the designs, then put back what followed the old design items (the second separator and after).
  for (NSUInteger i = items->count(); i-- > first;)
    menu->performSelector_withObject("removeItemAtIndex:"_sel, NSNumber::numberWithUnsignedInteger(i));
  // New items take the class of the separator, so they match the kind of item this menu already
  // holds.
  Class itemClass = mFrom->getClass();
  for (id name : *SortedNames(designs)) {
    NS::Ref<NSObject> item = NS::Ref<NSObject>::Adopt(static_cast<NSObject*>(itemClass->alloc()->init()));
    if (!item) continue;
    item->performSelector_withObject("setTitle:"_sel, static_cast<NSString*>(name)->copy()->autorelease());
    // A selector is not an object and has to be boxed to pass through performSelector.
    item->performSelector_withObject("setAction:"_sel, NS::Boxing<SEL>::Box(action));
    item->performSelector_withObject("setTarget:"_sel, target);
    item->performSelector_withObject("setState:"_sel, NSNumber::numberWithInteger(0));
    menu->performSelector_withObject("addItem:"_sel, item);
  }
  // Without a second separator nothing is put back: all that followed the first one counted as old
  // designs.
  for (NSUInteger i = end; i < items->count() && mTo; ++i)
    menu->performSelector_withObject("addItem:"_sel, items->objectAtIndex(i));
}

// The delegate hears of the change before the menu is rebuilt. Until separators, target and action
// are set, just the delegate is told.
void NSUIDesignFeedMenu::designDictionaryChanged(id sender) {
  NSUIDesignFeed::designDictionaryChanged(sender);
  if (mFrom && mTarget && mAction) buildMenuWithTarget_withAction(mTarget, mAction);
}

// UBloggerFeedData

NS_DEFINE_CLASS(UBloggerFeedData, c) {}

UBloggerFeedData::~UBloggerFeedData() { NS::SetCopied(mBlog, nil); }

UBloggerFeedData* UBloggerFeedData::initWithBlogspotSubDomain_feedburnerWithSameLabel(NSString* blog, BOOL feedburner) {
  if (!init()) return nil;
  NS::SetCopied(mBlog, blog);
  mFeedburner = feedburner;
  return this;
}

UBloggerFeedData* UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain_feedburnerWithSameLabel(NSString* blog,
                                                                                                BOOL feedburner) {
  UBloggerFeedData* data = UBloggerFeedData::alloc()->initWithBlogspotSubDomain_feedburnerWithSameLabel(blog, feedburner);
  return data ? data->autorelease() : nil;
}

UBloggerFeedData* UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain(NSString* blog) {
  return bloggerFeedDataWithBlogspotSubDomain_feedburnerWithSameLabel(blog, NO);
}

// These settings hold the hosts; while one is unset, the URLs that depend on it are nil.
NSString* UBloggerFeedData::blogServiceDomainKey() { return "DesignFeedBlogServiceDomain"_ns; }
NSString* UBloggerFeedData::feedProxyHostKey() { return "DesignFeedProxyHost"_ns; }

// Both the blog and the domain must pass the host test. The closing "/" is needed because the feed
// path is appended directly.
NSString* UBloggerFeedData::blogspotURL() const {
  NSString* domain = Setting(blogServiceDomainKey());
  if (!domain || !IsHostText(mBlog)) return nil;
  return NSString::stringWithFormat("https://%@.%@/"_ns, mBlog, domain);
}

// Each label is escaped before joining, so the "/" between labels stays a separator: "a b" and "c"
// give "a%20b/c". Nil gives an empty string.
NSString* UBloggerFeedData::blogspotQueryStringForLabels(NSArray* labels) {
  NSMutableString* joined = NSMutableString::string();
  if (!labels) return joined;
  for (NSUInteger i = 0; i < labels->count(); ++i) {
    if (i > 0) joined->appendString("/"_ns);
    auto* label = dynamic_cast<NSString*>(labels->objectAtIndex(i));
    if (label) joined->appendString(Escaped(label));
  }
  return joined;
}

NSString* UBloggerFeedData::blogspotAtomFeedURLWithLabels(NSArray* labels) const {
  NSString* base = blogspotURL();
  if (!base) return nil;
  return NSString::stringWithFormat("%@feeds/posts/default/-/%@?max-results=1000"_ns, base,
                                    blogspotQueryStringForLabels(labels));
}

// A nil label gives no URL, whereas a nil array in the method above gives the feed address without
// labels.
NSString* UBloggerFeedData::blogspotAtomFeedURLWithOneLabel(NSString* label) const {
  return label ? blogspotAtomFeedURLWithLabels(NSArray::arrayWithObject(label)) : nil;
}

// The blog's name plays no part here; the label alone is the path on the proxy host.
NSString* UBloggerFeedData::feedburnerAtomFeedURLWithOneLabel(NSString* label) const {
  NSString* host = Setting(feedProxyHostKey());
  if (!host || !label) return nil;
  return NSString::stringWithFormat("https://%@/%@"_ns, host, Escaped(label));
}

// The flag picks one kind of address, and when its host setting is missing the answer is nil
// without trying the other kind.
NSString* UBloggerFeedData::atomFeedURLWithOneLabel(NSString* label) const {
  return mFeedburner ? feedburnerAtomFeedURLWithOneLabel(label) : blogspotAtomFeedURLWithOneLabel(label);
}
