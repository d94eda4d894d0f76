// NSURLHandle: loads the resource at an http or https URL with one blocking call, for worker threads.
// Every load goes to the source (no cache). A load has a connect timeout, a total timeout and a size cap;
// an http(s) reply that is not 2xx, a body over the cap and a dropped connection all fail with a reason.
// Redirects are followed a few times, each checked: one to another scheme than http or https, and one
// from https to anything but https, fail the load.
#pragma once

#include "NSObject.h"

class NSData;
class NSString;

typedef NSInteger NSURLHandleStatus;
enum : NSURLHandleStatus {
  NSURLHandleNotLoaded = 0,
  NSURLHandleLoadSucceeded = 1,
  NSURLHandleLoadInProgress = 2,
  NSURLHandleLoadFailed = 3,
};

class NSURLHandle : public NSObject {
  NS_DECLARE_CLASS(NSURLHandle, NSObject)

public:
  ~NSURLHandle() override;
  // A handle for the URL text; nil for no text or a scheme other than http and https.
  static NSURLHandle* URLHandleWithString(NSString* url);
  NSURLHandle* initWithURLString(NSString* url);

  NSString* URLString() const { return mURL; }
  // Limits of the next load; the defaults suit small documents.
  double connectTimeout() const { return mConnectTimeout; }
  void setConnectTimeout(double seconds) { mConnectTimeout = seconds; }
  double timeout() const { return mTimeout; }
  void setTimeout(double seconds) { mTimeout = seconds; }
  NSUInteger maximumSize() const { return mMaximumSize; }
  void setMaximumSize(NSUInteger bytes) { mMaximumSize = bytes; }

  // Loads (blocking) and answers the data, or nil when the load failed.
  NSData* resourceData();
  NSURLHandleStatus status() const { return mStatus; }
  NSString* failureReason() const { return mFailureReason; }
  // The http status of the last reply (0 for none).
  long responseCode() const { return mResponseCode; }

  static constexpr double kDefaultConnectTimeout = 10;
  static constexpr double kDefaultTimeout = 30;
  static constexpr NSUInteger kDefaultMaximumSize = 4 * 1024 * 1024;
  static constexpr int kMaximumRedirects = 5;

private:
  void Fail(NSString* reason);
  NSString* mURL = nullptr;
  NSString* mFailureReason = nullptr;
  NSURLHandleStatus mStatus = NSURLHandleNotLoaded;
  long mResponseCode = 0;
  double mConnectTimeout = kDefaultConnectTimeout;
  double mTimeout = kDefaultTimeout;
  NSUInteger mMaximumSize = kDefaultMaximumSize;
};
