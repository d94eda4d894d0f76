// Colour wells read and written as plain float components, with or without alpha, always in calibrated
// RGB (the category NSColorWell(AlphaHandling)); a well base that writes new colours into the object its
// "value" binding points at and then sends its action; and four wells that decide whether the shared colour
// panel offers opacity while they are active.
#pragma once

#include <AppKit/AppKit.h>
#include <CocoaX/UICocoaColor/color_4D.h>

bool import_NSColorWellWithAlpha();

// "Current" is the well's colour converted to calibrated RGB. A colour that does not convert (a pattern)
// gives a VERIFY report " code : currentRGB" from getColor4D, setColorAlpha and setColorPreserveAlpha.
// Every setter goes through setCoreGeometryColor:, which a subclass may take over (NSUIColorWellBase does).
namespace NSColorWell_AlphaHandling {
// Sends setCoreGeometryColor: (by default setColor:).
void setCoreGeometryColor(NSColorWell* well, NSColor* color);
void setColor4D(NSColorWell* well, color_4D color);
void setColor3D(NSColorWell* well, color_3D color);  // opaque
void setColor3DOpaque(NSColorWell* well, color_3D color);
// The arguments come red, blue, green, alpha. Always YES.
BOOL setColorRed_Blue_Green_Alpha(NSColorWell* well, float red, float blue, float green, float alpha);
// The three components with the well's present alpha.
void setColor3DPreserveAlpha(NSColorWell* well, color_3D color);
// NO, changing nothing, without a current colour.
BOOL setColorAlpha(NSColorWell* well, float alpha);
// The colour's red, green and blue as they are (not converted) with the current alpha.
void setColorPreserveAlpha(NSColorWell* well, NSColor* color);
// (0, 0, 0, 1) without a current colour.
color_4D getColor4D(NSColorWell* well);
// In device RGB; (0, 0, 0, 1) without a report when the colour does not convert.
color_4D getDeviceColor4D(NSColorWell* well);
color_3D getColor3DOpaque(NSColorWell* well);
float getColorAlpha(NSColorWell* well);
NSColor* colorWithAlpha(NSColorWell* well);     // calibrated colour of getColor4D
NSColor* colorWithoutAlpha(NSColorWell* well);  // the same with alpha 1
}  // namespace NSColorWell_AlphaHandling

class NSUIColorWellBase : public NSColorWell {
  NS_DECLARE_CLASS(NSUIColorWellBase, NSColorWell)

public:
  ~NSUIColorWellBase() override;  // clears the key path and object, then the base

  // For the binding "value": remembers the object and key path first. Every binding then goes to the base.
  void bind_toObject_withKeyPath_options(NSString* binding, id observable, NSString* keyPath,
                                         NSDictionary* options) override;
  // setBoundControllerKeyPathValue:
  virtual void setCoreGeometryColor(NSColor* color);
  // Bound: the bound object takes the colour at the key path (key-value coding), then the action is sent
  // with the well as its object. Not bound: setColor:.
  void setBoundControllerKeyPathValue(NSColor* color);
  // When both target and action are set, the target performs the action with the object.
  void performTargetActionWithObject(id object);

  NSString* boundValueKeyPath() const;
  void setBoundValueKeyPath(NSString* keyPath);
  id boundValueController() const;
  void setBoundValueController(id controller);

private:
  mutable NS::Ref<NSString> mBoundValueKeyPath;  // guarded by the object's lock (atomic accessors)
  mutable NS::Ref<NSObject> mBoundValueController;
};

// activate: shows the panel's opacity slider, then activates with the given exclusivity.
class NSColorWellWithAlpha : public NSUIColorWellBase {
  NS_DECLARE_CLASS(NSColorWellWithAlpha, NSUIColorWellBase)
public:
  void activate(BOOL exclusive) override;
};

// activate: always exclusive; the panel's opacity setting is left as it is.
class NSColorWellWithAlphaExclusive : public NSUIColorWellBase {
  NS_DECLARE_CLASS(NSColorWellWithAlphaExclusive, NSUIColorWellBase)
public:
  void activate(BOOL exclusive) override;
};

// activate: activates with the given exclusivity, then hides the panel's opacity slider.
class NSColorWellWithoutAlpha : public NSUIColorWellBase {
  NS_DECLARE_CLASS(NSColorWellWithoutAlpha, NSUIColorWellBase)
public:
  void activate(BOOL exclusive) override;
};

// activate: always exclusive; the panel's opacity setting is left as it is.
class NSColorWellWithoutAlphaExclusive : public NSUIColorWellBase {
  NS_DECLARE_CLASS(NSColorWellWithoutAlphaExclusive, NSUIColorWellBase)
public:
  void activate(BOOL exclusive) override;
};
