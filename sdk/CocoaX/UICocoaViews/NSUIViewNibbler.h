// NSUIViewNibbler: a view placed in a window's nib as an empty frame that, when that nib is loaded, loads a
// second nib (by default named after its own class) with itself as owner and installs the view that nib
// connected to its nibblerView outlet as its sub view, fitted by that view's autoresizing mask. The nib is
// read at most once in the nibbler's life: the first awakeFromNib constructs, every later one (the second
// nib's own, sent to its owner while it loads, included) runs awakeFromNibbler.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIViewNibbler();

// The delegate side: the model of a nibbler changed.
class UINibblerDelegateProtocol {
public:
  virtual ~UINibblerDelegateProtocol() = default;
  virtual void actionNibblerModelUpdated(id sender) = 0;
};

// What a nibbler offers: its outlets, the awakening hooks and the installation of the sub view. The class
// methods classNibName and shouldInstantiateOnThisVersionOfOSX are registered with the runtime, so that a
// subclass answers its own.
class UINibblerProtocol {
public:
  virtual ~UINibblerProtocol() = default;
  virtual id nibblerModel() const = 0;
  virtual void setNibblerModel(id model) = 0;
  virtual NSView* nibblerView() const = 0;
  virtual void setNibblerView(NSView* view) = 0;
  virtual id nibblerController() const = 0;
  virtual void setNibblerController(id controller) = 0;
  virtual void awakeFromNibbler() = 0;
  virtual BOOL installNibblerSubView() = 0;
  virtual NSString* defaultNibName() const = 0;
  virtual void setDefaultNibName(NSString* name) = 0;
};

class NSUIViewNibbler : public NSView, public UINibblerProtocol, public UINibblerDelegateProtocol {
  NS_DECLARE_CLASS(NSUIViewNibbler, NSView)

public:
  ~NSUIViewNibbler() override;
  // The base initialiser; then defaultNibName = classDefaultNibName, then
  // deferConstructionUntilXcodePropertiesSet.
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;

  // Class methods (a subclass registers its own): NO skips loading the nib on this system; the nib's name.
  static BOOL shouldInstantiateOnThisVersionOfOSX(Class self) { return YES; }
  static NSString* classNibName(Class self);
  // Hooks: called at the end of both initialisers; for every awakeFromNib once construction has begun.
  virtual void deferConstructionUntilXcodePropertiesSet() {}
  void awakeFromNibbler() override {}

  NSString* classDefaultNibName() const;
  NSString* defaultNibName() const override;  // atomic accessors
  void setDefaultNibName(NSString* name) override;

  // Constructs when constructed is 0, else awakeFromNibbler.
  void awakeFromNib() override;
  // Loads the default nib and installs the sub view; always NO.
  BOOL constructWithDefaultNibName();
  // YES when the nib connected nibblerView. The version gate leaves everything as it is; otherwise
  // constructed goes up first, and the platform's exception is caught and logged (NO), and the outlets the
  // failed load connected are cleared, their objects having gone with it.
  BOOL instantiateObjectGraphWithNibName(NSString* name);
  BOOL installNibblerSubView() override;
  // The base resizes (and autoresizes the subviews), then the sub view is sent resizeWithOldSuperviewSize:
  // with the new frame size and marked for display.
  void setFrameSize(NSSize size) override;

  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained
  id nibblerModel() const override { return mNibblerModel; }
  void setNibblerModel(id model) override { mNibblerModel = model; }
  NSView* nibblerView() const override { return mNibblerView; }
  void setNibblerView(NSView* view) override;
  NSView* nibblerSubView() const { return nibblerView(); }
  void setNibblerSubView(NSView* view) { setNibblerView(view); }
  id nibblerController() const override { return mNibblerController; }
  void setNibblerController(id controller) override { mNibblerController = controller; }
  NSArray* topLevelObjects() const;  // atomic accessors
  void setTopLevelObjects(NSArray* objects);
  uint32_t constructed() const { return mConstructed; }

  // Forwards to the delegate when it is set and answers it.
  void actionNibblerModelUpdated(id sender) override;
  NSString* multiViewTitle() const;
  void centerWindowAboveNibblerSubView(NSWindow* window);
  // Window placement in screen coordinates: the window's top left touches the view's bottom left; centred
  // horizontally on the view, its height unchanged.
  static void alignWindowTopLeft_directlyBelowView(NSWindow* window, NSView* view);
  static void centerWindow_horizontallyPositionedAboveView(NSWindow* window, NSView* view);
  BOOL acceptsFirstMouse(NSEvent* event) override { return YES; }
  static NSSet* keyPathsForValuesAffectingNibblerSubView();

private:
  id mDelegate = nullptr;
  id mNibblerModel = nullptr;       // outlets: not retained, the nib's top-level objects keep them
  NSView* mNibblerView = nullptr;
  id mNibblerController = nullptr;
  NSArray* mTopLevelObjects = nullptr;  // retained
  uint32_t mConstructed = 0;
  NSString* mDefaultNibName = nullptr;  // retained
};
