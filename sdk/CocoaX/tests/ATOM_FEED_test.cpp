/*
 * Checks the Atom feed reader at three levels: single items, documents handed over as bytes, and
 * downloads from a local HTTP server. The parsing tests put text straight into a feed made with a
 * nil URL, so nothing there waits on a connection. The download tests hand a probe object to the
 * get as its reply target and turn the run loop until the get has finished, because a reply
 * arrives only on later turns. Each test opens its own autorelease pool for the objects it gets
 * without owning them.
 */
#include <CocoaX/UIParamMapping/ATOM_FEED.h>

#include <Testing/AtomFeed.h>
#include <Testing/GrowthFactor.h>
#include <Testing/LocalHTTPServer.h>
#include <Testing/ReportCapture.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Counts the replies it gets.
class FeedReplyProbe : public NSObject {
  NS_DECLARE_CLASS(FeedReplyProbe, NSObject)

public:
  // Leaves -1 when the reply brings no feed, so that 0 can mean a feed without entries. As -1 is
  // also the starting value, only the reply count tells a reply without a feed from no reply.
  void completed(ATOM_FEED_HTTP_GET* get) {
    ++replies;
    entries = get && get->atomFeed() ? int(get->atomFeed()->feedEntries()->count()) : -1;
  }
  int replies = 0;
  int entries = -1;
};

// The get is given its action as a selector, so the method has to be registered under exactly the
// name "completed:" to be found.
NS_DEFINE_CLASS(FeedReplyProbe, c) { c.method("completed:", &FeedReplyProbe::completed); }

namespace {

using Route = Testing::LocalHTTPServer::Route;
using Testing::AtomEntry;
using Testing::AtomFeedText;
using Testing::PumpUntil;

NSData* Data(const std::string& text) { return NSData::dataWithBytes_length(text.data(), text.size()); }

TEST(AtomFeedItems, PlaceholdersDescriptionArchive) {
  NS::AutoreleasePool pool;
  ATOM_FEED_ITEM* empty = ATOM_FEED_ITEM::atomFeedItemWithTitle_content(nil, nil);
  // Nil title and nil content are replaced by placeholders; the description shows the content's
  // length, here the placeholder's 15 characters, and not its text.
  EXPECT_EQ(empty->description()->utf8(), "<ATOM_FEED_ITEM <empty title> content:15 characters>");

  // A mutable string is changed after the item is made: an item that merely held on to it would
  // read "a=1;b=2;".
  NSMutableString* changing = NSMutableString::stringWithUTF8String("a=1;");
  ATOM_FEED_ITEM* item = ATOM_FEED_ITEM::atomFeedItemWithTitle_content("T"_ns, changing);
  changing->appendString("b=2;"_ns);
  EXPECT_EQ(item->content()->utf8(), "a=1;");  // the item keeps what it was made with

  NSData* archive = NSKeyedArchiver::archivedDataWithRootObject(item);
  NS::Ref<NSKeyedUnarchiver> reader = NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(archive));
  // Only the listed class may be decoded, and "root" is the key under which the archiver stores a
  // root object.
  auto* back = dynamic_cast<ATOM_FEED_ITEM*>(reader->decodeObjectOfClasses_forKey({ATOM_FEED_ITEM::class_()}, "root"_ns));
  ASSERT_NE(back, nil);
  EXPECT_EQ(back->title()->utf8(), "T");
  EXPECT_EQ(back->content()->utf8(), "a=1;");
}

TEST(AtomFeedParsing, EntriesTitlesAndLineBreaks) {
  NS::AutoreleasePool pool;
  // Both spellings of the break, upper case without a slash and lower case with one, become a
  // single "\n", despite the CRLF in the method's name.
  EXPECT_EQ(ATOM_FEED::stringWith_BR_ElementsConvertedTo_CRLF("a&nbsp;b<BR>c<br />d"_ns)->utf8(), "a b\nc\nd");
  EXPECT_EQ(ATOM_FEED::stringWith_BR_ElementsConvertedTo_CRLF(nil), nil);

  ATOM_FEED* feed = ATOM_FEED::feedWithURL(nil);
  // Five entries go in. The two lacking a title or a content are dropped, which leaves three
  // items, and the repeated X leaves two dictionary keys. Y is decoded twice: the XML parser turns
  // its text into "a&nbsp;b<br>cA", then the line-break conversion makes "a b\ncA" of it.
  const std::string text = AtomFeedText(AtomEntry("X", "one") + AtomEntry("Y", "a&amp;nbsp;b&lt;br&gt;c&#65;") + AtomEntry("X", "two") +
                                "<entry><title>NoContent</title></entry>" +
                                "<entry><content>no title</content></entry>");
  ASSERT_TRUE(feed->setFeedData_throwingExceptions(Data(text), YES));
  EXPECT_EQ(feed->titleText()->utf8(), "Designs");
  EXPECT_EQ(feed->newsItems()->count(), 3u);
  NSDictionary* entries = feed->feedEntries();
  ASSERT_EQ(entries->count(), 2u);
  EXPECT_EQ(static_cast<ATOM_FEED_ITEM*>(entries->objectForKey("X"_ns))->content()->utf8(), "two");
  EXPECT_EQ(static_cast<ATOM_FEED_ITEM*>(entries->objectForKey("Y"_ns))->content()->utf8(), "a b\ncA");

  // Not XML, no data, XML that is no feed.
  EXPECT_FALSE(feed->setFeedData_throwingExceptions(Data("<feed><entry>"), NO));
  EXPECT_THROW(feed->setFeedData_throwingExceptions(Data("not xml at all"), YES), NS::Exception);
  try {
    feed->setFeedData_throwingExceptions(Data("<<<"), YES);
  } catch (const NS::Exception& e) {
    EXPECT_EQ(e.exception()->name()->utf8(), "ATOM_FEED::XMLParseFailed");
  }
  // Missing data is not a parse failure: the answer is NO even though exceptions were asked for.
  EXPECT_FALSE(feed->setFeedData_throwingExceptions(nil, YES));
  // Well-formed XML of another kind parses successfully, so callers need isFeedDocument to tell it
  // from a feed. The lists are then empty, with nothing left of the entries this same object held
  // before.
  ASSERT_TRUE(feed->setFeedData_throwingExceptions(Data("<html><body>hello</body></html>"), YES));
  EXPECT_FALSE(feed->isFeedDocument());
  Testing::ReportCapture reports;
  EXPECT_EQ(feed->feedEntries()->count(), 0u);
  EXPECT_EQ(feed->newsItems()->count(), 0u);
  EXPECT_EQ(feed->titleText(), nil);
}

// A feed's entries are listed on the main thread when its download replies: ten times the entries take about ten
// times as long to list, not a hundred.
TEST(AtomFeedParsing, ListingTimeGrowsInProportionToTheEntries) {
  NS::AutoreleasePool pool;
  // The outer function builds and parses the document; the function it returns does nothing but
  // list, so parsing stays out of the work being compared.
  const double growth = Testing::TenfoldGrowth(
      [](size_t count) -> std::function<void()> {
        std::string entries;
        for (size_t i = 0; i < count; ++i)
          entries += AtomEntry("Design " + std::to_string(i), "title.text=Studio " + std::to_string(i) + ";");
        ATOM_FEED* feed = ATOM_FEED::feedWithURL(nil);
        EXPECT_TRUE(feed->setFeedData_throwingExceptions(Data(AtomFeedText(entries)), NO));
        return [feed, count] {
          // Frees what each listing autoreleases, so repeated runs do not pile up objects.
          NS::AutoreleasePool listing;
          EXPECT_EQ(feed->feedEntries()->count(), count);
        };
      },
      1000);
  // Proportional growth gives about 10 and quadratic growth about 100; 30 leaves room for timing
  // noise and still catches the latter.
  EXPECT_LT(growth, 30) << "ten times the entries took " << growth << " times as long";
}

TEST(AtomFeedParsing, DeclaredAndExternalEntitiesAreNeverExpanded) {
  NS::AutoreleasePool pool;
  // In the first document a is 10 characters, b 100, c 1,000 and d 10,000, so full expansion of
  // the content would give 30,000 characters, far above the limit of 64 below.
  const std::string hostile[] = {
      // Entity expansion: each level ten times the last.
      "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<feed><entry><title>T</title><content>&d;&d;&d;</content></entry></feed>",
      // An external entity naming a local file.
      "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<feed><entry><title>T</title><content>&x;</content></entry></feed>",
      // An external document type.
      "<?xml version=\"1.0\"?><!DOCTYPE feed SYSTEM \"http://127.0.0.1:1/evil.dtd\">"
      "<feed><entry><title>T</title><content>&y;</content></entry></feed>",
  };
  int examined = 0;
  for (const std::string& text : hostile) {
    ATOM_FEED* feed = ATOM_FEED::feedWithURL(nil);
    if (!feed->setFeedData_throwingExceptions(Data(text), NO)) continue;  // refusing is fine too
    for (id item : *feed->newsItems()) {
      ++examined;
      const std::string content = static_cast<ATOM_FEED_ITEM*>(item)->content()->utf8();
      EXPECT_LT(content.size(), 64u) << content.substr(0, 80);
      // "root:" is how a Unix password file usually begins; finding it would mean that the
      // external entity had been read.
      EXPECT_EQ(content.find("root:"), std::string::npos);
    }
  }
  // Without this, a reader that refused all three documents would pass with no content looked at.
  EXPECT_GT(examined, 0);  // the documents are read, only their entities are not expanded
}

TEST(AtomFeedDownloads, RepliesOnlyForDownloadedFeeds) {
  NS::AutoreleasePool pool;
  Testing::LocalHTTPServer server;
  const std::string good = AtomFeedText(AtomEntry("A", "a=1;") + AtomEntry("B", "b=2;"));
  server.Set("/good", Route{200, good});
  server.Set("/empty", Route{200, AtomFeedText("")});
  server.Set("/page", Route{200, "<html><body>not a feed</body></html>", 0, -1, "text/html"});
  server.Set("/notxml", Route{200, "{\"json\": true}", 0, -1, "application/json"});
  // The body is the good feed, so the status alone has to prevent the reply.
  server.Set("/error", Route{500, good});
  server.Set("/big", Route{200, AtomFeedText(AtomEntry("A", std::string(9000, 'x')))});
  server.Set("/dropped", Route{200, good, 0, 40});
  server.Set("/slow", Route{200, good, 2500});
  struct Case {
    const char* path;
    int replies;
    int entries;
  };
  // An empty feed still replies, with 0 entries, while a page that is no feed does not reply at
  // all. "/missing" has no route, and the 9,000 characters of "/big" exceed the maximum of 8,192
  // passed below.
  const Case cases[] = {
      {"/good", 1, 2}, {"/empty", 1, 0}, {"/page", 0, -1}, {"/notxml", 0, -1}, {"/missing", 0, -1},
      {"/error", 0, -1}, {"/big", 0, -1}, {"/dropped", 0, -1},
      {"/slow", 0, -1},  // last: the server answers one connection at a time
  };
  for (const auto& c : cases) {
    NS::Ref<FeedReplyProbe> probe = NS::Ref<FeedReplyProbe>::Adopt(FeedReplyProbe::new_());
    NS::Ref<ATOM_FEED_HTTP_GET> get = ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction_timeout_maximumSize(
        NSString::fromUTF8(server.URL(c.path)), probe, "completed:"_sel, 1.0, 8192);
    ASSERT_TRUE(get) << c.path;
    // Five seconds outlast the get's own timeout of 1.0, so the slow route ends by that timeout
    // and not by this wait.
    PumpUntil([&] { return get->isFinished(); }, 5);
    PumpUntil([&] { return probe->replies > 0; }, 0.2);  // a reply sent comes on the next turns
    EXPECT_EQ(probe->replies, c.replies) << c.path;
    EXPECT_EQ(probe->entries, c.entries) << c.path;
  }
  // A text that makes no URL gives no get at all, so there is nothing to wait for or cancel.
  EXPECT_EQ(ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction("not a url"_ns, nil, nullptr), nil);
}

TEST(AtomFeedDownloads, ACancelledGetNeverReplies) {
  NS::AutoreleasePool pool;
  Testing::LocalHTTPServer server;
  // The delay keeps the answer outstanding while the get is cancelled.
  server.Set("/good", Route{200, AtomFeedText(AtomEntry("A", "a=1;")), 300});
  // Held as a plain pointer, so that the release below really gives up the test's reference while
  // the get lives on.
  auto* probe = FeedReplyProbe::new_();
  NS::Ref<ATOM_FEED_HTTP_GET> get = ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(
      NSString::fromUTF8(server.URL("/good")), probe, "completed:"_sel);
  get->cancel();
  probe->release();  // the target is gone; a reply now would reach freed memory
  PumpUntil([&] { return get->isFinished(); }, 5);
  // The condition never holds, so the loop turns for the whole 0.2 seconds and a stray reply has
  // time to show itself.
  PumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(get->replyTarget(), nil);
}

}  // namespace
