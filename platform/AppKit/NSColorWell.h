// NSColorWell: a control showing one colour (a swatch, checked underneath where the colour is translucent).
// Clicking a well activates it: the shared colour panel shows the well's colour, and while the well is
// active every colour the user picks in the panel goes into the well (takeColorFrom:), through its value
// binding, and then to its target as the action.
#pragma once

#include "NSColor.h"
#include "NSControl.h"

class NSColorWell : public NSControl {
  NS_DECLARE_CLASS(NSColorWell, NSControl)

public:
  ~NSColorWell() override;
  id initWithFrame(NSRect frame) override;
  // The view's keys, the control's, and "bordered".
  id initWithCoder(NSCoder* coder) override;

  NSColor* color() const { return mColor; }
  // Retained (nil keeps the colour); redraws. Sends no action.
  virtual void setColor(NSColor* color);
  // The colour, as bindings and parameter mappings see the control's value.
  id objectValue() const override { return mColor; }
  void setObjectValue(id value) override;

  BOOL isActive() const { return mActive; }
  // Exclusive: every other active well is deactivated first. The shared colour panel takes the well's colour
  // and comes to the front.
  virtual void activate(BOOL exclusive);
  virtual void deactivate();
  // The colour of the sender (a colour panel or another well) becomes the well's; its value binding gets it,
  // then the action is sent.
  virtual void takeColorFrom(id sender);

  BOOL isBordered() const { return mBordered; }
  void setBordered(BOOL bordered);

  // Goes through bind:toObject:withKeyPath:options: so that subclasses see their bindings (the nib loader
  // sends that message too).
  virtual void bind_toObject_withKeyPath_options(NSString* binding, id observable, NSString* keyPath,
                                                 NSDictionary* options);

  void drawRect(NSRect dirtyRect) override;
  // Activates exclusively, or deactivates an active well.
  void mouseDown(NSEvent* event) override;
  BOOL acceptsFirstResponder() override { return isEnabled(); }

  // The swatch: the bounds inside the border.
  NSRect swatchRect() const;

private:
  NSColor* mColor = nullptr;  // retained
  BOOL mActive = NO;
  BOOL mBordered = YES;
};
