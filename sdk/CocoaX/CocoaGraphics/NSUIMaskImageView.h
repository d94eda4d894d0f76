// The mask editor's views: NSUIImageViewParam, an image view whose picture is named by a contents
// string and type (0 none, 1 image name, 2 file path, 3 URL), with a presets pop-up and URL drops, and
// NSUIMaskImageView, which shows a Quartz grey image (the shaped mask) instead of its picture when one is
// set.
#pragma once

#include <AppKit/AppKit.h>
#include <AppKit/NSDragging.h>
#include <AppKit/NSImageView.h>

#include <memory>
#include <mutex>

bool import_NSUIImageViewParam();
bool import_NSUIMaskImageView();

enum : int32_t {
  kNSUIImageContents_None = 0,
  kNSUIImageContents_Name = 1,
  kNSUIImageContents_Path = 2,
  kNSUIImageContents_URL = 3,
};

struct NSUIImageURLLoad;

class NSUIImageViewParam : public NSImageView, public NSDraggingDestination {
  NS_DECLARE_CLASS(NSUIImageViewParam, NSImageView)
public:
  ~NSUIImageViewParam() override;
  NSString* contents() const { return mContents; }
  int32_t contentsType() const { return mContentsType; }
  // Stores both and shows the picture they name (none for a name, file or URL that gives none); for an
  // image name the presets pop-up selects that title, for anything else none. A file URL loads at once.
  // A web URL loads on a thread of its own (with NSURLHandle's timeouts and size cap) and shows no
  // picture until it arrives; then the view shows it and sends its action (controlContentsChanged:), as
  // for any new content. A newer content drops a load still under way.
  void setContents_type(NSString* contents, int32_t type);
  void clearContents();
  // A picture set directly has no contents string.
  void setImage(NSImage* image) override;
  // A web picture is being loaded for the current contents.
  BOOL isLoadingURL() const { return mURLLoad != nullptr; }

  // Not retained: the object asked for a cached file of a URL (getURLCachedPathName:).
  id contentsURLDelegate() const { return mDelegate; }
  void setContentsURLDelegate(id delegate) { mDelegate = delegate; }
  // Not retained.
  NSPopUpButton* outletPresets() const { return mPresets; }
  void setOutletPresets(NSPopUpButton* presets) { mPresets = presets; }

  // Takes URL drops (NSURLPboardType).
  void awakeFromNib() override;
  NSDragOperation draggingEntered(NSDraggingInfo* info) override;
  // A URL dragged from elsewhere: a file URL becomes the path contents, any other URL the URL contents.
  BOOL performDragOperation(NSDraggingInfo* info) override;

  // Every item of the presets pop-up's menu but the first; the menu, or nil without a pop-up.
  NSMenu* removeAllCurrentPresetMenuItems();
  // One item per image name after the first item, each choosing that image (setImageNamedBySenderTitle:).
  void setPresetsMenuResourceFileNames(NSArray* names);
  // The sender's title as the image-name contents; sends the view's action.
  void setImageNamedBySenderTitle_(id sender);

  // Main thread: the end of a web load (image nil when it failed); only the load under way counts.
  void URLPictureArrivedFromLoad(NSUIImageURLLoad* load, NSImage* image);

private:
  void startURLLoad(NSString* url);
  void cancelURLLoad();

  id mDelegate = nullptr;              // not retained
  NSPopUpButton* mPresets = nullptr;   // not retained
  NSString* mContents = nullptr;       // retained
  int32_t mContentsType = kNSUIImageContents_None;
  std::shared_ptr<NSUIImageURLLoad> mURLLoad;  // the web load under way, if any
};

class NSUIMaskImageView : public NSUIImageViewParam {
  NS_DECLARE_CLASS(NSUIMaskImageView, NSUIImageViewParam)
public:
  ~NSUIMaskImageView() override;
  // Read under the view's lock; not retained for the caller.
  CGImageRef maskImageRef();
  // Retained for the caller, so that another thread can keep it while the editor replaces it.
  CGImageRef maskImageRefCopy();
  void setMaskImageRef(CGImageRef image);
  void clearMaskImageRef() { setMaskImageRef(nullptr); }
  virtual void maskImageRefChanged() { setNeedsDisplay(YES); }
  // The mask image over white, scaled into the bounds; the picture when there is none.
  void drawRect(NSRect dirtyRect) override;

private:
  std::mutex mMonitor;
  CGImageRef mMaskImageRef = nullptr;
};
