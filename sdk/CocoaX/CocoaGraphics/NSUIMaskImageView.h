// The mask editor's views: NSUIImageViewParam, an image view whose picture is named by a contents
// string and type (0 none, 1 image name, 2 file path, 3 URL), and NSUIMaskImageView, which shows a
// Quartz grey image (the shaped mask) instead of its picture when one is set.
#pragma once

#include <AppKit/AppKit.h>
#include <AppKit/NSImageView.h>

#include <mutex>

bool import_NSUIImageViewParam();
bool import_NSUIMaskImageView();

enum : int32_t {
  kNSUIImageContents_None = 0,
  kNSUIImageContents_Name = 1,
  kNSUIImageContents_Path = 2,
  kNSUIImageContents_URL = 3,
};

// The application's picture of that name: for now the main bundle's PDF of that base name.
NSImage* NSUIImageNamed(NSString* name);

class NSUIImageViewParam : public NSImageView {
  NS_DECLARE_CLASS(NSUIImageViewParam, NSImageView)
public:
  ~NSUIImageViewParam() override;
  NSString* contents() const { return mContents; }
  int32_t contentsType() const { return mContentsType; }
  // Stores both and shows the picture they name (none for a name, file or URL that gives none). Web
  // URLs are not loaded yet: they are refused with a log message and show no picture.
  void setContents_type(NSString* contents, int32_t type);
  void clearContents();
  // A picture set directly has no contents string.
  void setImage(NSImage* image) override;

private:
  NSString* mContents = nullptr;  // retained
  int32_t mContentsType = kNSUIImageContents_None;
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
