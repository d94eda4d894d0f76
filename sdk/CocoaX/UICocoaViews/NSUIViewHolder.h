// NSUIViewHolder: a plain base view with an attribute hook; the multi-view client view derives from it.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIViewHolder();

class NSUIViewHolder : public NSView {
  NS_DECLARE_CLASS(NSUIViewHolder, NSView)

public:
  // The base initialiser, then the result of initViewAttributes.
  id initWithFrame(NSRect frame) override;
  virtual id initViewAttributes() { return this; }
  void drawRect(NSRect dirtyRect) override {}
  BOOL acceptsFirstMouse(NSEvent* event) override { return YES; }
};
