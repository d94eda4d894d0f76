// NSControl: a view with a cell that holds its value and draws it, and that sends an action message to a
// target when the user changes it. Each control class has a cell class (setCellClass:); a control made in
// code or from a nib gets a new cell of it. The value accessors forward to the cell and redraw.
#pragma once

#include "NSCell.h"
#include "NSView.h"

class NSText;

extern NSString* const NSControlTextDidBeginEditingNotification;
extern NSString* const NSControlTextDidChangeNotification;
extern NSString* const NSControlTextDidEndEditingNotification;

class NSControl : public NSView {
  NS_DECLARE_CLASS(NSControl, NSView)

public:
  ~NSControl() override;
  id initWithFrame(NSRect frame) override;
  // The view's keys, then the cell's (NSCell::initWithCoder), and "tag".
  id initWithCoder(NSCoder* coder) override;

  // The cell class of a control class, inherited by subclasses (NSActionCell for NSControl).
  static Class cellClass(Class self);
  static void setCellClass(Class self, Class cellClass);

  NSCell* cell() const { return mCell; }
  void setCell(NSCell* cell);
  NSCell* selectedCell() const { return mCell; }

  virtual id target() const;
  virtual void setTarget(id target);
  virtual SEL action() const;
  virtual void setAction(SEL action);
  NSInteger tag() const override { return mTag; }
  void setTag(NSInteger tag) { mTag = tag; }
  BOOL isEnabled() const;
  virtual void setEnabled(BOOL enabled);
  BOOL isContinuous() const;
  void setContinuous(BOOL continuous);

  virtual id objectValue() const;
  virtual void setObjectValue(id value);
  virtual NSString* stringValue() const;
  virtual void setStringValue(NSString* string);
  virtual double doubleValue() const;
  virtual void setDoubleValue(double value);
  float floatValue() const { return float(doubleValue()); }
  void setFloatValue(float value) { setDoubleValue(value); }
  int intValue() const { return int(integerValue()); }
  void setIntValue(int value) { setIntegerValue(value); }
  virtual NSInteger integerValue() const;
  void setIntegerValue(NSInteger value);
  void takeDoubleValueFrom(id sender);
  void takeFloatValueFrom(id sender);
  void takeIntValueFrom(id sender);
  void takeIntegerValueFrom(id sender);
  void takeStringValueFrom(id sender);
  void takeObjectValueFrom(id sender);

  // Sends the action through NSApp (a nil target goes along the responder chain); the control's value
  // binding is updated first. NO when there is no action or no receiver.
  virtual BOOL sendAction_to(SEL action, id target);
  NSEventMask sendActionOn(NSEventMask mask);
  NSTextAlignment alignment() const;
  void setAlignment(NSTextAlignment alignment);
  NSFont* font() const;
  void setFont(NSFont* font);
  void sizeToFit();
  void updateCell(NSCell* cell) { setNeedsDisplay(YES); }
  void performClick(id sender);

  // Text editing (NSTextField edits in place): ends editing, keeping (validate) or dropping (abort) the text.
  virtual void validateEditing() {}
  virtual BOOL abortEditing() { return NO; }
  virtual NSText* currentEditor() const { return nil; }

  void drawRect(NSRect dirtyRect) override;
  // Highlights the cell and lets it track the mouse until the button is released.
  void mouseDown(NSEvent* event) override;
  BOOL acceptsFirstResponder() override { return isEnabled() && mCell && mCell->isSelectable(); }

protected:
  // The value changed: redraw.
  void valueChanged() { setNeedsDisplay(YES); }

private:
  NSCell* mCell = nullptr;  // retained
  NSInteger mTag = 0;
};
