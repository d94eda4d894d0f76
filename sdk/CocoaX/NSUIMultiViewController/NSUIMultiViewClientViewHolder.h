// NSUIMultiViewClientViewHolder: a container view that is one switchable view of a multi-view controller. Its
// title is its tool tip, else its instance number (holders made with initWithFrame: are numbered from 0 in
// the order they are made); its id is a small number (0 to 255) taken from the instance number, so that the
// same program numbers its holders the same way on every run. Connecting its outletMultiViewController
// outlet registers it with that controller.
#pragma once

#include <CocoaX/NSUIMultiViewController/NSUIMultiViewProtocols.h>
#include <CocoaX/UICocoaViews/NSUIViewHolder.h>

bool import_NSUIMultiViewClientViewHolder();

class NSUIMultiViewClientViewHolder : public NSUIViewHolder, public NSUIMultiViewClientProtocol {
  NS_DECLARE_CLASS(NSUIMultiViewClientViewHolder, NSUIViewHolder)

public:
  // The base hook, then the instance number and the id.
  id initViewAttributes() override;

  int32_t instanceNumber() const { return mInstanceNumber; }
  uint32_t multiViewID() const override { return mMultiViewID; }
  NSString* multiViewTitle() const override;
  NSString* localizedMultiViewTitle() const override { return multiViewTitle(); }
  NSImage* multiViewIconImage() override;
  // Both announce "multiViewTitle".
  void setToolTip(NSString* toolTip) override;
  uint32_t outletMultiViewID() const { return mMultiViewID; }
  void setOutletMultiViewID(uint32_t value);

  NSObject* outletMultiViewController() const { return mHostViewController; }
  // Stores the host (not retained) and registers the holder with it.
  void setOutletMultiViewController(NSObject* controller);
  void setMultiViewController(NSObject* controller) { setOutletMultiViewController(controller); }
  NSObject* hostViewController() const { return mHostViewController; }

  // "<class> {<id, 2 digits>:'<title>'}".
  NSString* description() const override;
  BOOL acceptsFirstMouse(NSEvent* event) override { return YES; }

  // A 32 x 32 rounded dark tile with the title in bold white-ish letters.
  static NSImage* defaultIconImageWithTitle(NSString* title);
  // Draws the text centred in the rectangle with the bold system font, in a non-flipped context on the port.
  static void drawTextInContext_pageRect_text_textSize(void* port, NSRect rect, NSString* text, float size);

private:
  int32_t mInstanceNumber = 0;
  uint32_t mMultiViewID = 0;
  NSObject* mHostViewController = nullptr;  // not retained
};
