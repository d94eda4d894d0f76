// A control that keeps the one content string and its type the drop-view parameters read and write by name
// (contentsType, contents, setContents:type:, clearContents). The test programs' drop controls derive from it
// and add how they take a drop.
#pragma once

#include <AppKit/AppKit.h>

class ContentsDropControl : public NSControl, public NSDraggingDestination {
  NS_DECLARE_CLASS(ContentsDropControl, NSControl)

public:
  ~ContentsDropControl() override;
  SInt32 contentsType() const { return mType; }
  NSString* contents() const { return mContents; }
  void setContents_type(NSString* contents, SInt32 type);
  void clearContents() { setContents_type(nil, 0); }

private:
  NSString* mContents = nullptr;
  SInt32 mType = 0;
};
