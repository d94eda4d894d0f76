// libFuzzer target for the Atom feed reader: the bytes are a downloaded document. It is parsed, its entries
// listed both ways, and every item must come out as the listing promises (a title and a content,
// the later of two equal titles in the dictionary).
#include "../UIParamMapping/ATOM_FEED.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstdio>
#include <cstdlib>

// Stops with the line of the broken promise.
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      std::fprintf(stderr, "ATOM_FEED_fuzz: line %d: %s\n", __LINE__, #condition); \
      std::abort();                                                       \
    }                                                                     \
  } while (0)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreMachDebugLogSetUseLogger(kCoreLogOutputSyslog);  // reports of odd documents stay off the terminal
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NS::AutoreleasePool pool;
  NS::Ref<ATOM_FEED> feed = NS::Ref<ATOM_FEED>::Adopt(ATOM_FEED::alloc()->initWithURL(nil));
  NSData* data = NSData::dataWithBytes_length(bytes, size);
  BOOL parsed = NO;
  try {
    parsed = feed->setFeedData_throwingExceptions(data, YES);
  } catch (const NS::Exception& e) {
    CHECK(e.exception()->name()->isEqualToString("ATOM_FEED::XMLParseFailed"_ns));
    return 0;
  }
  CHECK(parsed);  // with data, NO only comes with the exception
  (void)feed->titleText();
  NSArray* items = feed->newsItems();
  NSDictionary* entries = feed->feedEntries();
  CHECK(entries->count() <= items->count());
  CHECK(feed->isFeedDocument() || items->count() == 0);
  for (id object : *items) {
    auto* item = dynamic_cast<ATOM_FEED_ITEM*>(object);
    CHECK(item && item->title() && item->content());
    CHECK(entries->objectForKey(item->title()));
  }
  // The dictionary holds, for each title, the last item of that title.
  NSMutableDictionary* last = NSMutableDictionary::dictionary();
  for (id object : *items) last->setObject_forKey(object, static_cast<ATOM_FEED_ITEM*>(object)->title());
  CHECK(last->count() == entries->count());
  for (id title : *last) {
    auto* expected = static_cast<ATOM_FEED_ITEM*>(last->objectForKey(title));
    auto* kept = dynamic_cast<ATOM_FEED_ITEM*>(entries->objectForKey(title));
    CHECK(kept && kept->content()->isEqual(expected->content()));
  }
  return 0;
}
