// NUColorWellWithTransparency: the application's colour well for title colours, a well whose colour keeps
// its alpha (colorWithAlpha) and is stored as its rgba text (color4DParam of NSColorWell(NSParamMapping)).
#pragma once

#include <CocoaX/UICocoaColor/NSColorWellWithAlpha.h>

bool import_NUColorWellWithTransparency();

class NUColorWellWithTransparency : public NSColorWellWithAlpha {
  NS_DECLARE_CLASS(NUColorWellWithTransparency, NSColorWellWithAlpha)

public:
  // The base's activation, unchanged (the panel shows opacity).
  void activate(BOOL exclusive) override;
};
