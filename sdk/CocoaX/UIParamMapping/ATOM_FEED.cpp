/*
 * Downloads an XML feed, keeps its parsed tree in ATOM_FEED, and builds titles and items from that
 * tree whenever they are asked for. A read has to succeed first, since without a tree the queries
 * give empty collections or nil. ATOM_FEED_HTTP_GET does the read on a detached thread and then
 * queues deliverReply: on the main thread, where the target receives the get object. Cancelling
 * clears the target under mLock; that is checked before the download, after it and again at
 * delivery.
 */
#include "ATOM_FEED.h"

#include <CoreX/CoreMachDebugLog.h>
#include <CoreX/CoreXMLTree.h>
#include <Foundation/NSPropertySetters.h>

bool import_ATOM_FEED() { return true; }

namespace {

// Consumes its argument: the caller hands over a reference it owns and must not use or release the
// string afterwards.
NSString* TakeCFString(CFMutableStringRef text) {
  if (!text) return nil;
  NSString* result = NSString::fromCFString(text);
  CFRelease(text);
  return result;
}

// A missing tree and a root without a feed element both give an invalid element, so callers need
// just the IsValid test.
CoreXMLTree FeedElement(CFXMLTreeRef root) {
  if (!root) return CoreXMLTree();
  return CoreXMLTree(root).GetChildElement("feed");
}

}  // namespace

// ATOM_FEED_ITEM

NS_DEFINE_CLASS(ATOM_FEED_ITEM, c) {
  c.property("title", &ATOM_FEED_ITEM::title, &ATOM_FEED_ITEM::setTitle);
  c.property("content", &ATOM_FEED_ITEM::content, &ATOM_FEED_ITEM::setContent);
}

ATOM_FEED_ITEM::~ATOM_FEED_ITEM() {
  NS::SetRetained(mTitle, static_cast<NSString*>(nullptr));
  NS::SetRetained(mContent, static_cast<NSString*>(nullptr));
}

ATOM_FEED_ITEM* ATOM_FEED_ITEM::initWithTitle_content(NSString* title, NSString* content) {
  if (!init()) return nil;
  setTitle(title);
  setContent(content);
  return this;
}

ATOM_FEED_ITEM* ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSString* title, NSString* content) {
  ATOM_FEED_ITEM* item = ATOM_FEED_ITEM::alloc()->initWithTitle_content(title, content);
  return item ? item->autorelease() : nil;
}

// Nil becomes visible text, so a title can always serve as a dictionary key in feedEntries. An
// empty string is not nil and stays empty.
void ATOM_FEED_ITEM::setTitle(NSString* title) { NS::SetCopied(mTitle, title ? title : "<empty title>"_ns); }

// A copy, so that an item stays as it was made even when the caller's string changes.
void ATOM_FEED_ITEM::setContent(NSString* content) {
  NS::SetCopied(mContent, content ? content : "<empty content>"_ns);
}

NSString* ATOM_FEED_ITEM::description() const {
  return NSString::stringWithFormat("<%@ %@ content:%ld characters>"_ns, className(), mTitle,
                                    long(mContent ? mContent->length() : 0));
}

void ATOM_FEED_ITEM::encodeWithCoder(NSCoder* coder) const {
  // These key strings must match those in initWithCoder; changing one makes existing archives
  // decode to the substitute text.
  coder->encodeObject_forKey(mTitle, "atom_feed_entry_title"_ns);
  coder->encodeObject_forKey(mContent, "atom_feed_entry_content"_ns);
}

id ATOM_FEED_ITEM::initWithCoder(NSCoder* coder) {
  if (!init()) return nil;
  // A value that is absent or not a string arrives as nil, which the setter turns into its
  // substitute text.
  setTitle(dynamic_cast<NSString*>(coder->decodeObjectOfClass_forKey(NSString::class_(), "atom_feed_entry_title"_ns)));
  setContent(dynamic_cast<NSString*>(coder->decodeObjectOfClass_forKey(NSString::class_(), "atom_feed_entry_content"_ns)));
  return this;
}

// ATOM_FEED

NS_DEFINE_CLASS(ATOM_FEED, c) {
  c.property("url", &ATOM_FEED::url, &ATOM_FEED::setUrl);
  c.method("newsItems", &ATOM_FEED::newsItems);
  c.method("feedEntries", &ATOM_FEED::feedEntries);
  c.method("titleText", &ATOM_FEED::titleText);
  c.method("readRemoteData", &ATOM_FEED::readRemoteData);
}

ATOM_FEED::~ATOM_FEED() {
  NS::SetRetained(mURL, static_cast<NSString*>(nullptr));
  // CFRelease must not be given a null pointer, and the tree is null until a parse succeeds.
  if (mXMLRoot) CFRelease(mXMLRoot);
}

ATOM_FEED* ATOM_FEED::feedWithURL(NSString* url) {
  ATOM_FEED* feed = ATOM_FEED::alloc()->initWithURL(url);
  return feed ? feed->autorelease() : nil;
}

ATOM_FEED* ATOM_FEED::initWithURL(NSString* url) {
  if (!init()) return nil;
  setUrl(url);
  return this;
}

void ATOM_FEED::setUrl(NSString* url) { NS::SetCopied(mURL, url); }

BOOL ATOM_FEED::setFeedData_throwingExceptions(NSData* data, BOOL throwing) {
  if (!data) return NO;
  CFDataRef bytes = data->copyCFData();
  CFXMLTreeRef tree =
      CFXMLTreeCreateFromData(kCFAllocatorDefault, bytes, nullptr, kCFXMLParserSkipWhitespace, kCFXMLNodeCurrentVersion);
  CFRelease(bytes);
  if (mXMLRoot) CFRelease(mXMLRoot);
  // The old tree is gone even when parsing fails, so a failed read leaves the feed without data
  // rather than with its former content. This is done before the exception is raised, so both ways
  // of reporting leave the same state.
  mXMLRoot = tree;
  if (tree) return YES;
  if (throwing)
    NSException::exceptionWithName_reason_userInfo("ATOM_FEED::XMLParseFailed"_ns,
                                                   "The XML parser could not parse the RSS data."_ns, nil)->raise();
  return NO;
}

BOOL ATOM_FEED::readRemoteDataThrowingExceptions(BOOL throwing) {
  // A missing URL or handle gives NO even when throwing is asked for; exceptions are kept for
  // failed loads, absent data and parse errors.
  if (!mURL) return NO;
  NSURLHandle* handle = NSURLHandle::URLHandleWithString(mURL);
  if (!handle) return NO;
  handle->setTimeout(mTimeout);
  handle->setMaximumSize(mMaximumSize);
  NSData* data = handle->resourceData();
  // Tested before the data, so that a failed load is reported with the handle's own reason instead
  // of the general NoData exception.
  if (throwing && handle->status() == NSURLHandleLoadFailed)
    NSException::exceptionWithName_reason_userInfo("ATOM_FEED::DownloadFailed"_ns, handle->failureReason(), nil)->raise();
  if (!data) {
    if (throwing) NSException::exceptionWithName_reason_userInfo("ATOM_FEED::NoData"_ns, "Unknown error."_ns, nil)->raise();
    return NO;
  }
  return setFeedData_throwingExceptions(data, throwing);
}

BOOL ATOM_FEED::isFeedDocument() const { return FeedElement(mXMLRoot).IsValid(); }

NSArray* ATOM_FEED::newsItems() const {
  NSMutableArray* items = NSMutableArray::array();
  const CoreXMLTree feed = FeedElement(mXMLRoot);
  if (!feed.IsValid()) {
    _CoreMachDebugVerifyBody("ATOM_FEED::newsItems", __FILE__, __LINE__, " code : atomFeed.IsValid()");
    return items;
  }
  for (const CoreXMLTree& entry : feed.GetChildElements("entry")) {
    // An entry is listed only when it has both a title and non-empty content; others are passed
    // over without a report.
    if (!entry.HasChildElement("title") || !entry.HasChildElement("content")) continue;
    CFStringRef title = entry.GetElementChildTextValue("title");
    if (!title) continue;
    // The content text comes with a reference that TakeCFString gives back, while the title above
    // is borrowed and not released.
    NSString* content = TakeCFString(entry.GetElementEntityText("content"));
    if (!content || content->length() == 0) continue;
    items->addObject(ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSString::fromCFString(title),
                                                                    stringWith_BR_ElementsConvertedTo_CRLF(content)));
  }
  return items;
}

NSDictionary* ATOM_FEED::feedEntries() const {
  NSMutableDictionary* entries = NSMutableDictionary::dictionary();
  // Checked here first, because newsItems would report a document that is no feed, whereas this
  // method quietly returns an empty dictionary.
  if (!isFeedDocument()) return entries;
  // Titles are the keys, so when two entries share one, the later entry in the document replaces
  // the earlier.
  for (id item : *newsItems()) entries->setObject_forKey(item, static_cast<ATOM_FEED_ITEM*>(item)->title());
  return entries;
}

NSString* ATOM_FEED::titleText() const {
  const CoreXMLTree feed = FeedElement(mXMLRoot);
  if (!feed.IsValid() || !feed.HasChildElement("title")) return nil;
  std::string text;
  CFStringRef value = feed.GetElementChildTextValue("title");
  if (!value || !std_stringFromCFStringRef(value, text)) return nil;
  return NSString::fromUTF8(text);
}

NSString* ATOM_FEED::stringWith_BR_ElementsConvertedTo_CRLF(NSString* text) {
  if (!text) return nil;
  NSMutableString* converted = text->mutableCopy();
  const NSStringCompareOptions options = NSCaseInsensitiveSearch | NSLiteralSearch;
  // Each pass can shorten the string, so the range is taken from its current length every time.
  // "a<br />b&nbsp;c" ends as a, a line feed, then "b c"; despite the method's name no carriage
  // return is written.
  converted->replaceOccurrencesOfString_withString_options_range("&nbsp;"_ns, " "_ns, options, NSMakeRange(0, converted->length()));
  converted->replaceOccurrencesOfString_withString_options_range("<br />"_ns, "\n"_ns, options, NSMakeRange(0, converted->length()));
  converted->replaceOccurrencesOfString_withString_options_range("<br>"_ns, "\n"_ns, options, NSMakeRange(0, converted->length()));
  NSString* result = converted->copy();
  converted->release();
  return result->autorelease();
}

// ATOM_FEED_HTTP_GET

NS_DEFINE_CLASS(ATOM_FEED_HTTP_GET, c) {
  c.method("deliverReply:", &ATOM_FEED_HTTP_GET::deliverReply_);
  c.method("feedURL", &ATOM_FEED_HTTP_GET::feedURL);
  c.method("atomFeed", &ATOM_FEED_HTTP_GET::atomFeed);
}

ATOM_FEED_HTTP_GET::~ATOM_FEED_HTTP_GET() {
  NS::SetRetained(mFeedURL, static_cast<NSString*>(nullptr));
  NS::SetRetained(mAtomFeed, static_cast<ATOM_FEED*>(nullptr));
}

ATOM_FEED_HTTP_GET* ATOM_FEED_HTTP_GET::initWithFeedURL(NSString* url) {
  if (!init()) return nil;
  // Only a web URL: anything else ends the download before it starts.
  if (url && NSURLHandle::URLHandleWithString(url)) mFeedURL = url->copy();
  return this;
}

ATOM_FEED_HTTP_GET* ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(NSString* url, id target, SEL action) {
  // The defaults are a timeout of 30 and a limit of 4 * 1024 * 1024 = 4194304 for the size.
  return backgroundGet_replyTarget_replyAction_timeout_maximumSize(url, target, action, 30, 4 * 1024 * 1024);
}

ATOM_FEED_HTTP_GET* ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction_timeout_maximumSize(
    NSString* url, id target, SEL action, double timeout, NSUInteger maximumSize) {
  ATOM_FEED_HTTP_GET* get = ATOM_FEED_HTTP_GET::alloc()->initWithFeedURL(url);
  if (!get) return nil;
  // Autoreleased before the URL test, so a get refused for its URL is still freed although the
  // caller receives nil.
  get->autorelease();
  if (!get->mFeedURL) return nil;
  // These fields are written before the thread starts, which is why they need no lock here.
  get->mReplyTarget = target;
  get->mReplyAction = action;
  get->mTimeout = timeout;
  get->mMaximumSize = maximumSize;
  get->setAtomFeed(nullptr);
  get->retain();  // the thread's reference
  // The block captures a bare pointer, so the retain above keeps the get alive until the release
  // that ends the block. The thread function lets no exception out, so that release and the
  // finished mark are reached on failure too.
  NSThread::detachNewThreadWithBlock([get] {
    backgroundThread_ATOM_FEED_GET(get);
    get->mFinished = true;
    get->release();
  });
  return get;
}

void ATOM_FEED_HTTP_GET::backgroundThread_ATOM_FEED_GET(ATOM_FEED_HTTP_GET* get) {
  if (!get || !get->mFeedURL) return;
  // Nothing may escape a detached thread: every failure ends the download without a reply.
  try {
    // A new thread has no autorelease pool, and the feed and the download create autoreleased
    // objects. The feed outlives the pool because setAtomFeed retains it.
    NS::AutoreleasePool pool;
    ATOM_FEED* feed = ATOM_FEED::feedWithURL(get->mFeedURL);
    get->setAtomFeed(feed);
    // A get started without a target counts as cancelled, so it stops here and downloads nothing.
    if (!feed || get->isCancelled()) return;
    feed->setTimeout(get->mTimeout);
    feed->setMaximumSize(get->mMaximumSize);
    // A page that is no feed is a failed download too: a reply would replace designs with nothing.
    if (!feed->readRemoteData() || !feed->isFeedDocument()) return;
    if (get->isCancelled()) return;
    // The thread does not wait for the reply, so a cancel can still arrive between this call and
    // the delivery.
    get->performSelectorOnMainThread_withObject_waitUntilDone("deliverReply:"_sel, nil, NO);
  } catch (const NS::Exception& e) {
    CoreMachDebugLog("ATOM_FEED_HTTP_GET: %s\n", e.what());
  } catch (const std::exception& e) {
    CoreMachDebugLog("ATOM_FEED_HTTP_GET: %s\n", e.what());
  } catch (...) {
    CoreMachDebugLog("ATOM_FEED_HTTP_GET: unknown exception\n");
  }
}

// A download in progress is not interrupted; it runs to its end and its result is then not
// delivered.
void ATOM_FEED_HTTP_GET::cancel() {
  std::lock_guard lock(mLock);
  mReplyTarget = nullptr;
  mReplyAction = nullptr;
}

BOOL ATOM_FEED_HTTP_GET::isCancelled() const {
  std::lock_guard lock(mLock);
  return mReplyTarget == nullptr;
}

void ATOM_FEED_HTTP_GET::deliverReply_(id) {
  id target;
  SEL action;
  {
    std::lock_guard lock(mLock);
    target = mReplyTarget;
    action = mReplyAction;
  }
  if (!target || !action) return;
  // The action may release the last other reference to this object, which is also its argument.
  NS::Ref<ATOM_FEED_HTTP_GET> keep(this);
  target->performSelector_withObject(action, this);
}

id ATOM_FEED_HTTP_GET::replyTarget() const {
  std::lock_guard lock(mLock);
  return mReplyTarget;
}

SEL ATOM_FEED_HTTP_GET::replyAction() const {
  std::lock_guard lock(mLock);
  return mReplyAction;
}

// The download thread stores the feed here, so the swap of old and new references happens under
// the lock.
void ATOM_FEED_HTTP_GET::setAtomFeed(ATOM_FEED* feed) {
  std::lock_guard lock(mLock);
  NS::SetRetained(mAtomFeed, feed);
}
