// Design feeds: named designs (design-code texts) merged from built-in designs (a property-list resource of
// the application), designs downloaded from an Atom feed, and a cache of the downloaded designs in the user
// defaults. NSUIDesignFeedMenu lists the design names as menu items between two separators;
// UBloggerFeedData builds the feed URLs of a blog service's label feeds.
//
// A download that fails, or that brings no feed, changes nothing: the designs, the cache and the menu stay.
// The blog service's domain and the feed-proxy host are user-defaults settings, empty by default (then no
// feed URL is made and the feeds keep their built-in and cached designs).
#pragma once

#include "ATOM_FEED.h"

#include <Foundation/Foundation.h>

bool import_NSUIDesignFeed();
bool import_NSUIDesignFeedMenu();
bool import_UBloggerFeedData();

class NSUIDesignFeed : public NSObject {
  NS_DECLARE_CLASS(NSUIDesignFeed, NSObject)

public:
  ~NSUIDesignFeed() override;
  NSUIDesignFeed* initFeedWithCategory_feedURL_prefsKey_updateURL(NSString* category, NSString* feedURL,
                                                                  NSString* prefsKey, NSString* updateURL);
  static NSUIDesignFeed* designFeedWithCategory_feedURL_prefsKey_updateURL(NSString* category, NSString* feedURL,
                                                                          NSString* prefsKey, NSString* updateURL);
  static NSUIDesignFeed* designFeedWithCategory_feedURL_prefsKey(NSString* category, NSString* feedURL,
                                                                 NSString* prefsKey);

  // Files: a keyed archive of a dictionary under the default root key. Loading gives an empty dictionary
  // for a file that cannot be read or is no such archive (value classes only are made).
  static NSDictionary* loadDesignsPropertyListWithURL(CFURLRef url);
  static BOOL saveDesigns_propertyListWithURL(NSDictionary* designs, CFURLRef url);
  static NSDictionary* builtinDesignsWithCategoryName(Class self, NSString* category);
  // The cache: designs (name to ATOM_FEED_ITEM) archived under the key as root key. Data that is no such
  // archive counts as an empty cache.
  static NSDictionary* designsDictionaryFromPrefs(NSString* key);
  static BOOL setPrefsDesignsDictionary_prefsKey(NSDictionary* designs, NSString* key);

  // Built-in designs with the downloaded ones over them.
  virtual NSDictionary* designDictionary();
  NSArray* designNames();
  NSString* feedDesignCodeStringForDesignNamed(NSString* name);
  NSString* designCodeStringForDesignNamed(NSString* name);
  id designNamed(NSString* name);  // an NSUIDesignCodes titled with the name

  // Starts a download of the feed; NO when there is no feed URL. Limits of the downloads:
  BOOL refreshFeedDictionaryFromWebWithHTTP();
  double downloadTimeout() const { return mTimeout; }
  void setDownloadTimeout(double seconds) { mTimeout = seconds; }
  NSUInteger downloadMaximumSize() const { return mMaximumSize; }
  void setDownloadMaximumSize(NSUInteger bytes) { mMaximumSize = bytes; }

  void thread_HTTP_GET_primary_completed(ATOM_FEED_HTTP_GET* get);
  void thread_HTTP_GET_secondary_completed(ATOM_FEED_HTTP_GET* get);
  void updateDesignDictionary(id designs);
  virtual void designDictionaryChanged(id sender);
  BOOL saveToUserDefaults();
  NSString* description() const override;

  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained; gets designFeedUpdated:
  NSDictionary* feedDesignDictionary() const;
  void setFeedDesignDictionary(NSDictionary* designs);
  NSDictionary* builtinDesignDictionary() const { return mBuiltin; }
  ATOM_FEED_HTTP_GET* http_get() const { return mLastGet; }
  NSString* categoryName() const { return mCategory; }
  NSString* feedURL() const { return mFeedURL; }
  NSString* updateURL() const { return mUpdateURL; }
  NSString* prefsKey() const { return mPrefsKey; }

private:
  void StartGet(NSString* url, SEL reply);
  void KeepGet(ATOM_FEED_HTTP_GET* get);
  id mDelegate = nullptr;
  NSDictionary* mFeedDesigns = nullptr;
  NSDictionary* mBuiltin = nullptr;
  ATOM_FEED_HTTP_GET* mLastGet = nullptr;
  NSMutableArray* mPendingGets = nullptr;  // cancelled when the feed goes away
  NSString* mCategory = nullptr;
  NSString* mFeedURL = nullptr;
  NSString* mUpdateURL = nullptr;
  NSString* mPrefsKey = nullptr;
  double mTimeout = 30;
  NSUInteger mMaximumSize = 4 * 1024 * 1024;
};

// The menu is reached by its messages ("menu" and "isSeparatorItem" of an item; "indexOfItem:",
// "numberOfItems", "removeItemAtIndex:", "insertItemWithTitle:action:keyEquivalent:atIndex:" of the menu;
// "setTarget:" and "setState:" of a new item), so any menu class that answers them serves.
class NSUIDesignFeedMenu : public NSUIDesignFeed {
  NS_DECLARE_CLASS(NSUIDesignFeedMenu, NSUIDesignFeed)

public:
  NSUIDesignFeedMenu* initFeedMenuWithCategory_feedURL_prefsKey_updateURL(NSString* category, NSString* feedURL,
                                                                         NSString* prefsKey, NSString* updateURL);
  static NSUIDesignFeedMenu* designFeedMenuWithCategory_feedURL_prefsKey_updateURL(Class self, NSString* category,
                                                                                  NSString* feedURL, NSString* prefsKey,
                                                                                  NSString* updateURL);

  BOOL setDesignMenuFromSeparator_toSeparator_withTarget_withAction(id from, id to, id target, SEL action);
  BOOL refreshDesignMenuFromSeparator_toSeparator_withTarget_withAction(id from, id to, id target, SEL action);
  BOOL setDesignMenu_withTarget_withAction(id separator, id target, SEL action);
  BOOL refreshDesignMenu_withTarget_withAction(id separator, id target, SEL action);

  NSDictionary* designDictionary() override;  // the filtered designs
  NSDictionary* filteredDesignsByRequirements();
  NSArray* filteredDesignNames();
  void buildMenuWithTarget_withAction(id target, SEL action);
  void designDictionaryChanged(id sender) override;

  BOOL filterDesignsByRequirements() const { return mFilter; }
  void setFilterDesignsByRequirements(BOOL filter) { mFilter = filter; }

private:
  NSDictionary* MergedDesigns() { return NSUIDesignFeed::designDictionary(); }
  id mFrom = nullptr;
  id mTo = nullptr;
  id mTarget = nullptr;
  SEL mAction = nullptr;
  BOOL mFilter = NO;
};

class UBloggerFeedData : public NSObject {
  NS_DECLARE_CLASS(UBloggerFeedData, NSObject)

public:
  ~UBloggerFeedData() override;
  UBloggerFeedData* initWithBlogspotSubDomain_feedburnerWithSameLabel(NSString* blog, BOOL feedburner);
  static UBloggerFeedData* bloggerFeedDataWithBlogspotSubDomain_feedburnerWithSameLabel(NSString* blog, BOOL feedburner);
  static UBloggerFeedData* bloggerFeedDataWithBlogspotSubDomain(NSString* blog);

  // User-defaults keys of the hosts; both empty (no feeds) unless set.
  static NSString* blogServiceDomainKey();  // "DesignFeedBlogServiceDomain"
  static NSString* feedProxyHostKey();      // "DesignFeedProxyHost"

  // https://<blog>.<domain>/ ; nil without a domain setting or a blog name that is no host label.
  NSString* blogspotURL() const;
  NSString* blogspotAtomFeedURLWithOneLabel(NSString* label) const;
  static NSString* blogspotQueryStringForLabels(NSArray* labels);
  NSString* blogspotAtomFeedURLWithLabels(NSArray* labels) const;
  // https://<proxy host>/<label> ; nil without a proxy setting.
  NSString* feedburnerAtomFeedURLWithOneLabel(NSString* label) const;
  NSString* atomFeedURLWithOneLabel(NSString* label) const;

  NSString* blogspotSubDomain() const { return mBlog; }
  BOOL feedburnerWithSameLabel() const { return mFeedburner; }

private:
  NSString* mBlog = nullptr;
  BOOL mFeedburner = NO;
};
