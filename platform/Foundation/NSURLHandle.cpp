/*
 * Loads a web resource through libcurl in one blocking call and keeps the outcome in the handle.
 * initWithURLString accepts http and https text alone; resourceData then runs one request per hop,
 * checking each redirect target before following it. Collect gathers the reply into a Body and
 * stops the transfer at the size cap. Failures go through Fail, which sets the status and the
 * reason together, and a new load clears what the last one left.
 */
#include "NSURLHandle.h"

#include "NSData.h"
#include "NSString.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

void InitializeCurl() {
  // curl_global_init should run once before other curl use, and loads may begin on several threads
  // at the same time.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasScheme(const std::string& url, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (url.size() <= n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
  return true;
}

bool IsWebURL(const std::string& url) { return HasScheme(url, "http://") || HasScheme(url, "https://"); }

struct Body {
  std::vector<UInt8> bytes;
  size_t limit = 0;
  bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* context) {
  auto* body = static_cast<Body*>(context);
  const size_t n = size * count;
  // Reaching the limit exactly is allowed. With a limit of 10 and 8 bytes held, a chunk of 2 fits,
  // while a chunk of 3 ends the transfer and none of it is kept.
  if (body->bytes.size() + n > body->limit) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  body->bytes.insert(body->bytes.end(), reinterpret_cast<UInt8*>(data), reinterpret_cast<UInt8*>(data) + n);
  return n;
}

}  // namespace

NS_DEFINE_CLASS(NSURLHandle, c) {
  c.method("resourceData", &NSURLHandle::resourceData);
  c.method("status", &NSURLHandle::status);
  c.method("failureReason", &NSURLHandle::failureReason);
}

NSURLHandle::~NSURLHandle() {
  if (mURL) mURL->release();
  if (mFailureReason) mFailureReason->release();
}

NSURLHandle* NSURLHandle::URLHandleWithString(NSString* url) {
  NSURLHandle* handle = NSURLHandle::alloc()->initWithURLString(url);
  return handle ? handle->autorelease() : nil;
}

NSURLHandle* NSURLHandle::initWithURLString(NSString* url) {
  if (!url || !IsWebURL(url->utf8())) {
    // Gives up the reference from alloc, so a refused handle does not leak; the caller must use
    // the returned nil.
    release();
    return nil;
  }
  if (!init()) return nil;
  mURL = url->copy();
  return this;
}

void NSURLHandle::Fail(NSString* reason) {
  mStatus = NSURLHandleLoadFailed;
  // Retained before the old reason is released, in case both are the same object.
  if (reason) reason->retain();
  if (mFailureReason) mFailureReason->release();
  mFailureReason = reason;
}

NSData* NSURLHandle::resourceData() {
  InitializeCurl();
  mStatus = NSURLHandleLoadInProgress;
  mResponseCode = 0;
  Fail(nil);
  // Fail(nil) clears the old reason but also marks the load as failed, so the status is set again.
  mStatus = NSURLHandleLoadInProgress;

  CURL* curl = curl_easy_init();
  if (!curl) {
    Fail("the loader could not start"_ns);
    return nil;
  }
  Body body;
  body.limit = mMaximumSize;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for timeouts
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one at a time, so that each can be checked.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(mConnectTimeout * 1000));
  // Catches a reply that announces too large a length; Collect catches one that gives no length or
  // grows when decoded.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(mMaximumSize));
  // Turns replies of 400 and above into a curl error instead of delivering their error page as
  // data.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // any encoding curl decodes; the cap counts decoded bytes
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  // The whole load, redirects included, keeps to one total timeout.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(mTimeout * 1000));
  std::string url = mURL->utf8();
  CURLcode result = CURLE_OK;
  std::string refusal;
  for (int redirects = 0;; ++redirects) {
    using std::chrono::milliseconds;
    // Each hop gets what remains: with 30 seconds in total and 12 used, the next request may take
    // 18000 ms. Zero must not reach curl, which reads it as no timeout.
    const long left = long(std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      result = CURLE_OPERATION_TIMEDOUT;
      std::snprintf(error, sizeof error, "Operation timed out after following %d redirects", redirects);
      break;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left);
    // Drops the body of the redirect reply before the next request.
    body.bytes.clear();
    error[0] = '\0';
    result = curl_easy_perform(curl);
    mResponseCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &mResponseCode);
    // Points into memory owned by the curl handle, so it is copied into url or refusal before the
    // next request or the cleanup.
    const char* next = nullptr;
    if (result != CURLE_OK || mResponseCode < 300 || mResponseCode > 399 ||
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
      break;
    // The count starts at 0 for the first request, so five redirects are followed and the sixth is
    // refused.
    if (redirects == kMaximumRedirects) {
      refusal = "more than " + std::to_string(kMaximumRedirects) + " redirects";
      break;
    }
    // What came over https never continues in the clear.
    if (HasScheme(url, "https://") && !HasScheme(next, "https://")) {
      refusal = "a redirect from https to " + std::string(next) + " was refused";
      break;
    }
    if (!IsWebURL(next)) {
      refusal = "a redirect to " + std::string(next) + " was refused";
      break;
    }
    url = next;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // Tested first, because curl itself reports success for a redirect that was refused here.
  if (!refusal.empty()) {
    Fail(NSString::stringWithUTF8String(refusal.c_str()));
    return nil;
  }
  // Tested before the general error, since a transfer stopped by Collect ends as a write error,
  // whose text would hide the real reason.
  if (body.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    Fail(NSString::stringWithFormat("the resource is larger than %lu bytes"_ns, (unsigned long)mMaximumSize));
    return nil;
  }
  if (result != CURLE_OK) {
    // curl may leave the buffer empty; the general text for the code then serves as the reason.
    Fail(NSString::stringWithUTF8String(error[0] ? error : curl_easy_strerror(result)));
    return nil;
  }
  mStatus = NSURLHandleLoadSucceeded;
  return NSData::dataWithBytes_length(body.bytes.data(), body.bytes.size());
}
