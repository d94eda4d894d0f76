// libFuzzer target for the Atom feed reader: the bytes are a downloaded document. It is parsed, its entries
// listed both ways, and every item must come out as the listing promises (a title and a content,
// the later of two equal titles in the dictionary).
#include "../UIParamMapping/ATOM_FEED.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstdlib>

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
    if (!e.exception()->name()->isEqualToString("ATOM_FEED::XMLParseFailed"_ns)) std::abort();
    return 0;
  }
  if (!parsed) std::abort();  // with data, NO only comes with the exception
  (void)feed->titleText();
  NSArray* items = feed->newsItems();
  NSDictionary* entries = feed->feedEntries();
  if (entries->count() > items->count()) std::abort();
  if (!feed->isFeedDocument() && items->count() != 0) std::abort();
  for (id object : *items) {
    auto* item = dynamic_cast<ATOM_FEED_ITEM*>(object);
    if (!item || !item->title() || !item->content()) std::abort();
    if (!entries->objectForKey(item->title())) std::abort();
  }
  // The dictionary holds, for each title, the last item of that title.
  for (NSUInteger i = items->count(); i-- > 0;) {
    auto* item = static_cast<ATOM_FEED_ITEM*>(items->objectAtIndex(i));
    auto* kept = static_cast<ATOM_FEED_ITEM*>(entries->objectForKey(item->title()));
    if (kept->title()->isEqual(item->title()) && kept != item) {
      bool later = false;
      for (NSUInteger j = i + 1; j < items->count(); ++j) later |= items->objectAtIndex(j) == kept;
      if (!later) std::abort();
    }
  }
  return 0;
}
