#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>
#include <CocoaX/UIParamMapping/NSUIDesignFeed.h>

#include <Testing/AtomFeed.h>
#include <Testing/LocalHTTPServer.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

class TestMenu;

// The least of a menu and its items that the feed menu uses.
class TestMenuItem : public NSObject {
  NS_DECLARE_CLASS(TestMenuItem, NSObject)

public:
  // Never nil, because Titles() calls utf8() on the result directly.
  NSString* title() const { return mTitle ? mTitle.get() : ""_ns; }
  void setTitle(NSString* title) { mTitle = title; }
  id target() const { return mTarget; }
  void setTarget(id target) { mTarget = target; }
  SEL action() const { return mAction; }
  void setAction(SEL action) { mAction = action; }
  NSInteger state() const { return mState; }
  void setState(NSInteger state) { mState = state; }
  id menu() const { return mMenu; }
  BOOL isSeparatorItem() const { return mSeparator; }
  // A bare back pointer: the menu's array already holds the item, and an owning reference here
  // would make a cycle.
  id mMenu = nullptr;
  bool mSeparator = false;

private:
  NS::Ref<NSString> mTitle;
  // Not held in an NS::Ref, so the item does not keep its target alive; the test does.
  id mTarget = nullptr;
  SEL mAction = nullptr;
  // Starts at 1 so that the later check for state 0 can pass only if the state was set after the
  // item was made.
  NSInteger mState = 1;
};

NS_DEFINE_CLASS(TestMenuItem, c) {
  c.property("title", &TestMenuItem::title, &TestMenuItem::setTitle);
  c.property("target", &TestMenuItem::target, &TestMenuItem::setTarget);
  c.property("action", &TestMenuItem::action, &TestMenuItem::setAction);
  c.property("state", &TestMenuItem::state, &TestMenuItem::setState);
  c.property("menu", &TestMenuItem::menu);
  c.method("isSeparatorItem", &TestMenuItem::isSeparatorItem);
}

class TestMenu : public NSObject {
  NS_DECLARE_CLASS(TestMenu, NSObject)

public:
  TestMenu() { mItems = NS::Ref<NSMutableArray>::Adopt(NSMutableArray::new_()); }
  // Hands out a new array, so a caller can remove items from the menu while walking the result.
  NSArray* itemArray() const { return NSArray::arrayWithArray(mItems); }
  NSInteger numberOfItems() const { return NSInteger(mItems->count()); }
  // The index must be below the count: the array raises otherwise, and a negative index turns into
  // a huge unsigned one.
  void removeItemAtIndex(NSInteger index) { mItems->removeObjectAtIndex(NSUInteger(index)); }
  void addItem(TestMenuItem* item) {
    item->mMenu = this;
    mItems->addObject(item);
  }
  // The returned pointer is borrowed. The array holds the item once the local reference is gone,
  // so the pointer is good only while the item stays in the menu.
  TestMenuItem* Add(const char* title, bool separator = false) {
    NS::Ref<TestMenuItem> item = NS::Ref<TestMenuItem>::Adopt(TestMenuItem::new_());
    item->setTitle(NSString::stringWithUTF8String(title));
    item->mSeparator = separator;
    addItem(item);
    return item;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (id item : *mItems) titles.push_back(static_cast<TestMenuItem*>(item)->title()->utf8());
    return titles;
  }

private:
  NS::Ref<NSMutableArray> mItems;
};

NS_DEFINE_CLASS(TestMenu, c) {
  c.property("itemArray", &TestMenu::itemArray);
  c.property("numberOfItems", &TestMenu::numberOfItems);
  c.method("removeItemAtIndex:", &TestMenu::removeItemAtIndex);
  c.method("addItem:", &TestMenu::addItem);
}

// Counts what it is told.
class FeedDelegateProbe : public NSObject {
  NS_DECLARE_CLASS(FeedDelegateProbe, NSObject)

public:
  void designFeedUpdated(id sender) {
    // Counted rather than flagged, so one probe can serve many downloads and also show a
    // notification that came twice.
    ++updates;
    last = sender ? sender->description()->utf8() : "";
  }
  // Does nothing; it gives the selector "pick:" a method on the target.
  void pick(id) {}
  int updates = 0;
  std::string last;
};

NS_DEFINE_CLASS(FeedDelegateProbe, c) {
  c.method("designFeedUpdated:", &FeedDelegateProbe::designFeedUpdated);
  c.method("pick:", &FeedDelegateProbe::pick);
}

// A menu feed that leaves out designs whose "skip" setting is 1.
class FilteringFeedMenu : public NSUIDesignFeedMenu {
  NS_DECLARE_CLASS(FilteringFeedMenu, NSUIDesignFeedMenu)

public:
  // YES means leave the design out: a text "skip=1;" matches, while "x=1;" has no such setting and
  // stays listed.
  BOOL shouldFilterDesign(NSUIDesignCodes* design) { return design->hasBooleanValue_booleanValue("skip"_ns, YES); }
};

NS_DEFINE_CLASS(FilteringFeedMenu, c) { c.method("shouldFilterDesign:", &FilteringFeedMenu::shouldFilterDesign); }

namespace {

using Route = Testing::LocalHTTPServer::Route;
using Testing::AtomFeed;
using Testing::PumpUntil;

// Keeps the array's order, so a comparison with the result checks sorting as well as content. The
// array must not be nil.
std::vector<std::string> Names(NSArray* names) {
  std::vector<std::string> out;
  for (id n : *names) out.push_back(n->description()->utf8());
  return out;
}

// The process id keeps test runs going on at the same time out of each other's preferences, and
// the word passed in keeps the tests of one run apart.
std::string UniqueKey(const char* what) { return std::string("DesignFeedTest-") + what + "-" + std::to_string(getpid()); }

TEST(DesignFeeds, DownloadsReplaceDesignsOnlyWhenAFeedArrives) {
  NS::AutoreleasePool pool;
  Testing::LocalHTTPServer server;
  server.Set("/good", Route{200, AtomFeed({{"Alpha", "a=1;"}, {"beta", "b=2;"}})});
  server.Set("/other", Route{200, AtomFeed({{"Gamma", "g=1;"}})});
  server.Set("/empty", Route{200, AtomFeed({})});
  server.Set("/page", Route{200, "<html><body>maintenance</body></html>", 0, -1, "text/html"});
  // The 20000 characters of text alone exceed the 8192 byte limit that each step sets.
  server.Set("/big", Route{200, AtomFeed({{"Huge", std::string(20000, 'x')}})});
  server.Set("/dropped", Route{200, AtomFeed({{"Cut", "c=1;"}}), 0, 30});
  // The slow reply comes long after the download's time is up, even when a loaded machine runs the timer late.
  server.Set("/slow", Route{200, AtomFeed({{"Late", "l=1;"}}), 8000});

  NSString* key = NSString::fromUTF8(UniqueKey("cache"));
  NS::Ref<FeedDelegateProbe> probe = NS::Ref<FeedDelegateProbe>::Adopt(FeedDelegateProbe::new_());
  struct Step {
    const char* path;
    bool notified;
    std::vector<std::string> names;  // the designs after the step
  };
  // The order matters. The first step fills the cache, the failing ones must leave Alpha and beta
  // in it, the empty feed must clear it, and the last leaves Gamma for the checks after the loop.
  const Step steps[] = {
      {"/good", true, {"Alpha", "beta"}},
      {"/page", false, {"Alpha", "beta"}},
      {"/big", false, {"Alpha", "beta"}},
      {"/dropped", false, {"Alpha", "beta"}},
      {"/missing", false, {"Alpha", "beta"}},
      {"/slow", false, {"Alpha", "beta"}},
      {"/empty", true, {}},  // a feed without entries is a feed: its publisher removed every design
      {"/other", true, {"Gamma"}},
  };
  for (const auto& step : steps) {
    // Each step starts from what the last one saved, as a program started again would.
    NS::Ref<NSUIDesignFeed> feed = NS::Ref<NSUIDesignFeed>::Adopt(NSUIDesignFeed::alloc()->initFeedWithCategory_feedURL_prefsKey_updateURL(
        "NoSuchCategory"_ns, NSString::fromUTF8(server.URL(step.path)), key, nil));
    feed->setDelegate(probe);
    // Delegate, time limit and size limit are all set before the refresh, so that they hold for
    // the download it starts.
    feed->setDownloadTimeout(3);
    feed->setDownloadMaximumSize(8192);
    // The probe lives through all the steps, so a notification shows as a rise over this count,
    // not as a fixed number.
    const int before = probe->updates;
    // TRUE says only that a download was started: the steps that fail later return it too.
    ASSERT_TRUE(feed->refreshFeedDictionaryFromWebWithHTTP());
    // A feed that arrives ends the wait; one that must not is waited for past its reply (the slow one's too).
    PumpUntil([&] { return probe->updates > before; }, step.notified ? 30 : step.path == std::string("/slow") ? 8.5 : 1.5);
    // The condition is never met, so this runs its full tenth of a second and lets anything still
    // queued arrive before the checks.
    PumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(probe->updates > before, step.notified) << step.path;
    // After a failed step the probe still holds the sender of an earlier one, so the URL is
    // compared only when news came.
    if (step.notified) {
      EXPECT_EQ(probe->last, server.URL(step.path));
    }
    EXPECT_EQ(Names(feed->designNames()), step.names) << step.path;
    // Saving only after a feed arrived means that a failed step finds in the preferences what the
    // last good step wrote.
    if (step.notified) {
      EXPECT_TRUE(feed->saveToUserDefaults()) << step.path;
    }
    // Reads the preferences directly, past the feed's own memory. After the empty feed this must
    // be an empty dictionary, not nil.
    NSDictionary* cached = NSUIDesignFeed::designsDictionaryFromPrefs(key);
    ASSERT_NE(cached, nil);
    // A dictionary has no order of its own, so the keys are sorted; ignoring case puts Alpha
    // before beta.
    EXPECT_EQ(Names(cached->allKeys()->sortedArrayUsingSelector("caseInsensitiveCompare:"_sel)), step.names) << step.path;
  }
  // The cache holds texts: a downloaded design's text comes back.
  NS::Ref<NSUIDesignFeed> feed = NS::Ref<NSUIDesignFeed>::Adopt(
      NSUIDesignFeed::alloc()->initFeedWithCategory_feedURL_prefsKey_updateURL(nil, nil, key, nil));
  EXPECT_EQ(feed->designCodeStringForDesignNamed("Gamma"_ns)->utf8(), "g=1;");
  EXPECT_FALSE(feed->refreshFeedDictionaryFromWebWithHTTP());  // no feed URL: the cache stays in force
  // A name in neither source: the text of no settings.
  EXPECT_EQ(feed->designCodeStringForDesignNamed("nothing"_ns)->utf8(),
            "com.q-u-o-r-v-e-l.bookmark.begin;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n");
  // Here the text is parsed into settings: "g=1;" gives the key g the value 1.
  EXPECT_EQ(static_cast<NSUIDesignCodes*>(feed->designNamed("Gamma"_ns))->objectForKey("g"_ns)->description()->utf8(), "1");
}

TEST(DesignFeeds, SecondFeedMergesAndAFeedGoneMidDownloadIsNotCalled) {
  NS::AutoreleasePool pool;
  Testing::LocalHTTPServer server;
  // B is in both feeds with different texts, which shows which feed wins: the update's "b=2;"
  // replaces the primary's "b=1;".
  server.Set("/primary", Route{200, AtomFeed({{"A", "a=1;"}, {"B", "b=1;"}})});
  server.Set("/update", Route{200, AtomFeed({{"B", "b=2;"}, {"C", "c=1;"}})});
  server.Set("/late", Route{200, AtomFeed({{"A", "a=9;"}}), 400});
  NS::Ref<FeedDelegateProbe> probe = NS::Ref<FeedDelegateProbe>::Adopt(FeedDelegateProbe::new_());
  NS::Ref<NSUIDesignFeed> feed = NS::Ref<NSUIDesignFeed>::Adopt(NSUIDesignFeed::alloc()->initFeedWithCategory_feedURL_prefsKey_updateURL(
      nil, NSString::fromUTF8(server.URL("/primary")), nil, NSString::fromUTF8(server.URL("/update"))));
  feed->setDelegate(probe);
  feed->refreshFeedDictionaryFromWebWithHTTP();
  // One notification stands for both downloads. Had the primary feed sent its own, the wait would
  // have ended there and the sender checked next would be the primary URL.
  ASSERT_TRUE(PumpUntil([&] { return probe->updates == 1; }, 5));
  EXPECT_EQ(probe->last, server.URL("/update"));
  EXPECT_EQ(Names(feed->designNames()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(feed->designCodeStringForDesignNamed("B"_ns)->utf8(), "b=2;");
  EXPECT_FALSE(feed->saveToUserDefaults());  // no key

  // The feed goes away while its download runs: the reply must not reach it.
  NSUIDesignFeed* doomed = NSUIDesignFeed::alloc()->initFeedWithCategory_feedURL_prefsKey_updateURL(
      nil, NSString::fromUTF8(server.URL("/late")), nil, nil);
  doomed->refreshFeedDictionaryFromWebWithHTTP();
  // Drops the only reference the test holds, while the reply is still up to 400 ms away.
  doomed->release();
  PumpUntil([] { return false; }, 1.0);  // ASan reports a reply sent to the freed feed
}

TEST(DesignFeedMenus, ItemsBetweenSeparatorsSortedAndFiltered) {
  NS::AutoreleasePool pool;
  NSString* key = NSString::fromUTF8(UniqueKey("menu"));
  NSMutableDictionary* cache = NSMutableDictionary::dictionary();
  // The names come unsorted and with beta in lower case, so that the menu shows the sorting rule:
  // byte order would give Alpha, Gamma, beta, but the menu must list Alpha, beta, Gamma.
  for (const char* name : {"Gamma", "Alpha", "beta"})
    cache->setObject_forKey(ATOM_FEED_ITEM::atomFeedItemWithTitle_content(NSString::stringWithUTF8String(name),
                                                                          std::string(name) == "beta" ? "skip=1;"_ns : "x=1;"_ns),
                            NSString::stringWithUTF8String(name));
  ASSERT_TRUE(NSUIDesignFeed::setPrefsDesignsDictionary_prefsKey(cache, key));

  NS::Ref<FeedDelegateProbe> target = NS::Ref<FeedDelegateProbe>::Adopt(FeedDelegateProbe::new_());
  NS::Ref<TestMenu> menu = NS::Ref<TestMenu>::Adopt(TestMenu::new_());
  menu->Add("Open");
  // The separators stand at indexes 1 and 4. Only what lies between them belongs to the feed; Open
  // and Quit must survive.
  TestMenuItem* from = menu->Add("", true);
  menu->Add("old 1");
  menu->Add("old 2");
  TestMenuItem* to = menu->Add("", true);
  menu->Add("Quit");

  NSUIDesignFeedMenu* feed = FilteringFeedMenu::alloc()->initFeedMenuWithCategory_feedURL_prefsKey_updateURL(nil, nil, key, nil);
  // Takes over the reference from alloc; the bare pointer is used for the calls and must not
  // outlive this.
  NS::Ref<NSUIDesignFeedMenu> owner = NS::Ref<NSUIDesignFeedMenu>::Adopt(feed);
  // Without a target the binding is refused, and the next call shows that the refusal leaves the
  // feed usable.
  EXPECT_FALSE(feed->setDesignMenuFromSeparator_toSeparator_withTarget_withAction(from, to, nil, "pick:"_sel));
  EXPECT_TRUE(feed->setDesignMenuFromSeparator_toSeparator_withTarget_withAction(from, to, target, "pick:"_sel));
  EXPECT_EQ(menu->Titles(), (std::vector<std::string>{"Open", "", "old 1", "old 2", "", "Quit"}));  // binding builds nothing
  // Called by hand in place of a finished download; this is what builds the items. The filter is
  // still off, so beta is listed.
  feed->designDictionaryChanged(feed);
  EXPECT_EQ(menu->Titles(), (std::vector<std::string>{"Open", "", "Alpha", "beta", "Gamma", "", "Quit"}));
  // Index 2 is Alpha, the first item after the opening separator. The cast needs the feed to have
  // created its items as TestMenuItem.
  auto* item = static_cast<TestMenuItem*>(menu->itemArray()->objectAtIndex(2));
  EXPECT_EQ(item->target(), target.get());
  EXPECT_EQ(item->action(), "pick:"_sel);
  EXPECT_EQ(item->state(), 0);

  feed->setFilterDesignsByRequirements(YES);
  EXPECT_EQ(Names(feed->filteredDesignNames()), (std::vector<std::string>{"Alpha", "Gamma"}));
  // With no end given, everything after the first separator is replaced, so the closing separator
  // and Quit go as well. The pointer to that separator must not be used from here on.
  EXPECT_TRUE(feed->refreshDesignMenu_withTarget_withAction(from, target, "pick:"_sel));  // no second separator
  EXPECT_EQ(menu->Titles(), (std::vector<std::string>{"Open", "", "Alpha", "Gamma"}));

  // A plain menu feed answers no filter: every design is listed.
  NS::Ref<NSUIDesignFeedMenu> plain = NS::Ref<NSUIDesignFeedMenu>::Adopt(
      NSUIDesignFeedMenu::alloc()->initFeedMenuWithCategory_feedURL_prefsKey_updateURL(nil, nil, key, nil));
  plain->setFilterDesignsByRequirements(YES);
  // Three designs include beta, although its text says "skip=1;".
  EXPECT_EQ(plain->filteredDesignNames()->count(), 3u);
  // No designs at all: the menu gets no items.
  NS::Ref<NSUIDesignFeedMenu> none = NS::Ref<NSUIDesignFeedMenu>::Adopt(
      NSUIDesignFeedMenu::alloc()->initFeedMenuWithCategory_feedURL_prefsKey_updateURL("Missing"_ns, nil, nil, nil));
  EXPECT_EQ(none->designNames()->count(), 0u);
  // The old designs are still removed when there is nothing to put in their place, which leaves
  // Open and the separator.
  none->refreshDesignMenu_withTarget_withAction(from, target, "pick:"_sel);
  EXPECT_EQ(menu->Titles(), (std::vector<std::string>{"Open", ""}));
}

TEST(DesignFeedFiles, SaveLoadAndRefusedData) {
  NS::AutoreleasePool pool;
  const std::string path = "/tmp/designfeed-test-" + std::to_string(getpid()) + ".plist";
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                         CFIndex(path.size()), false);
  NSDictionary* designs = NSDictionary::dictionaryWithObject_forKey(
      NSDictionary::dictionaryWithObject_forKey("1"_ns, "zoom"_ns), "Wide"_ns);
  EXPECT_TRUE(NSUIDesignFeed::saveDesigns_propertyListWithURL(designs, url));
  // A round trip: the nested dictionary must come back equal, not just with the same names.
  EXPECT_TRUE(NSUIDesignFeed::loadDesignsPropertyListWithURL(url)->isEqual(designs));
  EXPECT_FALSE(NSUIDesignFeed::saveDesigns_propertyListWithURL(nil, url));
  std::remove(path.c_str());
  // With the file gone, loading gives an empty dictionary and no error.
  EXPECT_EQ(NSUIDesignFeed::loadDesignsPropertyListWithURL(url)->count(), 0u);
  // The URL came from a Create function, so the test owns it.
  CFRelease(url);

  // Cache data the reader refuses counts as an empty cache.
  NSString* key = NSString::fromUTF8(UniqueKey("junk"));
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSData::dataWithBytes_length("junk", 4), key);
  EXPECT_EQ(NSUIDesignFeed::designsDictionaryFromPrefs(key)->count(), 0u);
  EXPECT_EQ(NSUIDesignFeed::designsDictionaryFromPrefs(nil)->count(), 0u);
}

TEST(BloggerFeedURLs, HostsAreSettingsAndEmptyByDefault) {
  NS::AutoreleasePool pool;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  // Preferences outlast the process, so values left by an earlier run are cleared before the
  // defaults are checked.
  defaults->removeObjectForKey(UBloggerFeedData::blogServiceDomainKey());
  defaults->removeObjectForKey(UBloggerFeedData::feedProxyHostKey());
  // Made before any host is stored, yet it answers with URLs further down: the hosts are looked up
  // at each call, not when the object is made.
  UBloggerFeedData* blog = UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain("designs"_ns);
  EXPECT_EQ(blog->blogspotURL(), nil);
  EXPECT_EQ(blog->atomFeedURLWithOneLabel("L"_ns), nil);

  defaults->setObject_forKey("blogs.example"_ns, UBloggerFeedData::blogServiceDomainKey());
  defaults->setObject_forKey("feeds.example"_ns, UBloggerFeedData::feedProxyHostKey());
  EXPECT_EQ(blog->blogspotURL()->utf8(), "https://designs.blogs.example/");
  EXPECT_EQ(blog->atomFeedURLWithOneLabel("L"_ns)->utf8(),
            "https://designs.blogs.example/feeds/posts/default/-/L?max-results=1000");
  EXPECT_EQ(UBloggerFeedData::blogspotQueryStringForLabels(NSArray::arrayWithObjects({"a"_ns, "b"_ns}))->utf8(), "a/b");
  EXPECT_EQ(UBloggerFeedData::blogspotQueryStringForLabels(NSArray::array())->utf8(), "");
  // A label is one path segment, so its space becomes %20 and its slash %2F; a plain slash would
  // read as two labels, like the "a/b" above.
  EXPECT_EQ(blog->blogspotAtomFeedURLWithOneLabel("a b/c"_ns)->utf8(),
            "https://designs.blogs.example/feeds/posts/default/-/a%20b%2Fc?max-results=1000");
  UBloggerFeedData* proxied = UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain_feedburnerWithSameLabel("designs"_ns, YES);
  // With YES the proxy host replaces the blog's own, and the label alone is the path.
  EXPECT_EQ(proxied->atomFeedURLWithOneLabel("L"_ns)->utf8(), "https://feeds.example/L");
  // A setting or blog name that is no host is not used.
  defaults->setObject_forKey("evil.example/x?"_ns, UBloggerFeedData::blogServiceDomainKey());
  // The slash and question mark would end the host early and turn the rest into path and query, so
  // no URL is built.
  EXPECT_EQ(blog->blogspotURL(), nil);
  EXPECT_EQ(UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain("a/b"_ns)->blogspotURL(), nil);
  defaults->removeObjectForKey(UBloggerFeedData::blogServiceDomainKey());
  defaults->removeObjectForKey(UBloggerFeedData::feedProxyHostKey());
}

}  // namespace
