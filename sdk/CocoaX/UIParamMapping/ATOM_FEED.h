// Atom feeds of designs: ATOM_FEED downloads a feed document and lists its entries (title and content),
// ATOM_FEED_ITEM is one entry (archivable), ATOM_FEED_HTTP_GET runs one download on a thread of its own and
// replies on the main thread.
//
// Feeds come from the network: the XML reader loads no DTD and expands no declared or external entity (the
// predefined and numeric character references are resolved); downloads have a timeout and a size cap.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/Foundation.h>

#include <atomic>
#include <memory>
#include <mutex>

bool import_ATOM_FEED();

class ATOM_FEED_ITEM : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(ATOM_FEED_ITEM, NSObject)

public:
  ~ATOM_FEED_ITEM() override;
  ATOM_FEED_ITEM* initWithTitle_content(NSString* title, NSString* content);
  static ATOM_FEED_ITEM* atomFeedItemWithTitle_content(NSString* title, NSString* content);

  NSString* title() const { return mTitle; }
  void setTitle(NSString* title);  // no title stores "<empty title>"
  NSString* content() const { return mContent; }
  void setContent(NSString* content);  // a copy; no content stores "<empty content>"
  NSString* description() const override;

  void encodeWithCoder(NSCoder* coder) const override;
  id initWithCoder(NSCoder* coder) override;

private:
  NSString* mTitle = nullptr;
  NSString* mContent = nullptr;
};

class ATOM_FEED : public NSObject {
  NS_DECLARE_CLASS(ATOM_FEED, NSObject)

public:
  ~ATOM_FEED() override;
  static ATOM_FEED* feedWithURL(NSString* url);
  ATOM_FEED* initWithURL(NSString* url);

  NSString* url() const { return mURL; }
  void setUrl(NSString* url);
  CFXMLTreeRef xmlRoot() const { return mXMLRoot; }

  // YES when the data was parsed into a document (which replaces the previous one). Unparseable data
  // raises "ATOM_FEED::XMLParseFailed" when throwing, else gives NO; no data gives NO.
  BOOL setFeedData_throwingExceptions(NSData* data, BOOL throwing);
  // Downloads (blocking) and parses. When throwing: a failed load raises "ATOM_FEED::DownloadFailed" with
  // the reason, no data "ATOM_FEED::NoData". The limits apply to this read.
  BOOL readRemoteDataThrowingExceptions(BOOL throwing);
  BOOL readRemoteData() { return readRemoteDataThrowingExceptions(YES); }
  double timeout() const { return mTimeout; }
  void setTimeout(double seconds) { mTimeout = seconds; }
  NSUInteger maximumSize() const { return mMaximumSize; }
  void setMaximumSize(NSUInteger bytes) { mMaximumSize = bytes; }

  // YES when the document has a feed element.
  BOOL isFeedDocument() const;
  NSArray* newsItems() const;         // the usable entries in document order
  NSDictionary* feedEntries() const;  // title to item; a later entry of the same title wins
  NSString* titleText() const;
  // "&nbsp;" to a space, "<br />" and "<br>" to a line feed, without regard to case.
  static NSString* stringWith_BR_ElementsConvertedTo_CRLF(NSString* text);

private:
  NSString* mURL = nullptr;
  CFXMLTreeRef mXMLRoot = nullptr;
  double mTimeout = 30;
  NSUInteger mMaximumSize = 4 * 1024 * 1024;
};

// One background download. The reply target is not retained: whoever made the download cancels it (at the
// latest when it goes away), after which no reply reaches it.
class ATOM_FEED_HTTP_GET : public NSObject {
  NS_DECLARE_CLASS(ATOM_FEED_HTTP_GET, NSObject)

public:
  ~ATOM_FEED_HTTP_GET() override;
  ATOM_FEED_HTTP_GET* initWithFeedURL(NSString* url);

  // Starts the download; the reply (the action with the get as its argument) comes on the main thread only
  // when a feed document was downloaded and parsed. Answers the get (autoreleased), or nil when the URL
  // text is no web URL.
  static ATOM_FEED_HTTP_GET* backgroundGet_replyTarget_replyAction(NSString* url, id target, SEL action);
  static ATOM_FEED_HTTP_GET* backgroundGet_replyTarget_replyAction_timeout_maximumSize(NSString* url, id target,
                                                                                     SEL action, double timeout,
                                                                                     NSUInteger maximumSize);
  static void backgroundThread_ATOM_FEED_GET(ATOM_FEED_HTTP_GET* get);

  // No reply after this (call on the main thread).
  void cancel();
  BOOL isCancelled() const;
  // The download thread has ended (a reply it sent may still wait for the main run loop).
  BOOL isFinished() const { return mFinished.load(); }
  // The main-thread half of the reply.
  void deliverReply_(id unused);

  id replyTarget() const;
  SEL replyAction() const;
  NSString* feedURL() const { return mFeedURL; }
  ATOM_FEED* atomFeed() const { return mAtomFeed; }

private:
  void setAtomFeed(ATOM_FEED* feed);
  mutable std::mutex mLock;
  std::atomic<bool> mFinished{false};
  id mReplyTarget = nullptr;
  SEL mReplyAction = nullptr;
  NSString* mFeedURL = nullptr;
  ATOM_FEED* mAtomFeed = nullptr;
  double mTimeout = 30;
  NSUInteger mMaximumSize = 4 * 1024 * 1024;
};
