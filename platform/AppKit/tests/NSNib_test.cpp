/*
 * Checks that a nib turns its entries into a connected and awakened object graph, that malformed
 * ones are refused, and how bindings keep the objects they observe. Small classes registered with
 * the runtime serve as owners, controllers, views and models, and nibs come from named resources
 * or from text wrapped by NibFromText. Reading and instantiating are separate steps: a bad
 * structure gives a null nib when read, while an unknown outlet or an item listed twice raises
 * when the objects are made. Two pieces of state are shared, the awake log and the count of freed
 * models, so tests that read them reset them first.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

// Filled by the awakeFromNib methods below in the order they run. Other tests that load the same
// nib add to it too.
std::vector<std::string> sAwakeLog;

class NibTestController : public NSObject {
  NS_DECLARE_CLASS(NibTestController, NSObject)

public:
  ~NibTestController() override {
    if (mName) mName->release();
  }
  NSString* name() const { return mName; }
  // The new string is retained before the old one is released, so setting the same string again
  // cannot free it in between.
  void setName(NSString* name) {
    if (name) name->retain();
    if (mName) mName->release();
    mName = name;
  }
  NSSlider* slider() const { return mSlider; }
  void setSlider(NSSlider* slider) { mSlider = slider; }
  void takeLevel(id sender) { level = dynamic_cast<NSControl*>(sender)->doubleValue(); }
  // By this time the nib has set the properties, so the entry shows the name given there. An
  // object without a name logs "controller".
  void awakeFromNib() { sAwakeLog.push_back(mName ? mName->utf8() : "controller"); }
  // Starts at -1 so that a level of 4, the slider's value, can only come from the action.
  double level = -1;

private:
  NSString* mName = nullptr;
  NSSlider* mSlider = nullptr;  // an outlet: not retained
};

class NibTestView : public NSView {
  NS_DECLARE_CLASS(NibTestView, NSView)

public:
  // The two counters tell by which initializer a view was made: with a frame for a custom view,
  // with a coder for one decoded from its entry.
  id initWithFrame(NSRect frame) override {
    ++framesInit;
    return NSView::initWithFrame(frame);
  }
  id initWithCoder(NSCoder* coder) override {
    ++coderInit;
    return NSView::initWithCoder(coder);
  }
  void awakeFromNib() override { sAwakeLog.push_back("view"); }
  double tint() const { return mTint; }
  void setTint(double tint) { mTint = tint; }
  int framesInit = 0, coderInit = 0;

private:
  double mTint = 0;
};

// The owner of a nib, with an outlet to its panel.
class NibOwner : public NSObject {
  NS_DECLARE_CLASS(NibOwner, NSObject)

public:
  NSView* view() const { return mView; }
  void setView(NSView* view) { mView = view; }
  void awakeFromNib() { sAwakeLog.push_back("owner"); }

private:
  NSView* mView = nullptr;
};

// An object with one link to another, as controllers of two nibs hold each other.
class NibLink : public NSObject {
  NS_DECLARE_CLASS(NibLink, NSObject)

public:
  id link() const { return mLink; }
  // A plain pointer, so two objects linked to each other do not keep each other alive. The tests
  // hold the objects by other means.
  void setLink(id link) { mLink = link; }

private:
  id mLink = nullptr;
};

// A model that counts how many of its kind have gone; as a nib's owner it keeps the nib's objects.
class BoundModel : public NSObject {
  NS_DECLARE_CLASS(BoundModel, NSObject)

public:
  // Counts itself before it lets go of the kept objects, whose release may free another model and
  // raise the count again. An owner that holds the last path to a model therefore adds two in all.
  ~BoundModel() override {
    ++sFreed;
    if (mKept) mKept->release();
  }
  NSString* name() const { return "model name"_ns; }
  // Holds the objects until the destructor. This is the link from owner to elements that a
  // retaining binding back to the owner would close into a cycle.
  void keep(NSArray* objects) { mKept = objects ? objects->retain() : nullptr; }
  // Counts over all instances and outlives a test, so the binding tests set it to 0 before they
  // begin.
  static inline int sFreed = 0;

private:
  NSArray* mKept = nullptr;
};

}  // namespace

// Registered with a getter alone, which is enough for a binding that only reads the name.
NS_DEFINE_CLASS(BoundModel, c) { c.property("name", &BoundModel::name); }
NS_DEFINE_CLASS(NibLink, c) { c.property("link", &NibLink::link, &NibLink::setLink); }
// A nib reaches the class through these strings: properties for its values and outlets, takeLevel:
// for the action. NSView already has awakeFromNib as a virtual method, so the view class overrides
// it, while this one has to register its own.
NS_DEFINE_CLASS(NibTestController, c) {
  c.property("name", &NibTestController::name, &NibTestController::setName);
  c.property("slider", &NibTestController::slider, &NibTestController::setSlider);
  c.method("takeLevel:", &NibTestController::takeLevel);
  c.method("awakeFromNib", &NibTestController::awakeFromNib);
}
NS_DEFINE_CLASS(NibTestView, c) { c.property("tint", &NibTestView::tint, &NibTestView::setTint); }
NS_DEFINE_CLASS(NibOwner, c) {
  c.property("view", &NibOwner::view, &NibOwner::setView);
  c.method("awakeFromNib", &NibOwner::awakeFromNib);
}

namespace {

// Gives an empty reference when no nib of that name is found. The name may carry its extension:
// the tests ask for both "TestPanel" and "TestPanel.nib".
NS::Ref<NSNib> Nib(const char* name) {
  return NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibNamed_bundle(NSString::stringWithUTF8String(name), nil));
}

// Returns the first object that is a T or derived from it, or null when the list has none. The
// result is borrowed from the array.
template <class T>
T* Find(NSArray* objects) {
  for (id o : *objects)
    if (auto* t = dynamic_cast<T*>(o)) return t;
  return nullptr;
}

TEST(NibLoading, MakesConnectsAndAwakensTheObjectGraphWithItsOwner) {
  App();
  NS::AutoreleasePool pool;
  sAwakeLog.clear();
  auto nib = Nib("TestPanel");
  ASSERT_TRUE(nib);
  auto owner = NS::Ref<NibOwner>::Adopt(NibOwner::new_());
  NSArray* top = nil;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(owner, &top));
  // Retains the array, so the graph stays whole while the test works with plain pointers into it.
  NS::Ref<NSArray> keep(top);

  // Top-level: the objects no other entry refers to, in file order.
  ASSERT_EQ(top->count(), 4u);
  auto* controller = dynamic_cast<NibTestController*>(top->objectAtIndex(0));
  auto* panel = dynamic_cast<NibTestView*>(top->objectAtIndex(1));
  auto* model = dynamic_cast<NibTestController*>(top->objectAtIndex(2));
  auto* window = dynamic_cast<NSWindow*>(top->objectAtIndex(3));
  // A cast gives null for an object of another class, so this checks the types and the order
  // together before the pointers are used.
  ASSERT_TRUE(controller && panel && model && window);

  // Views decoded from their entries, a custom view made with its frame and given its properties.
  ASSERT_EQ(panel->subviews()->count(), 3u);
  EXPECT_EQ(panel->coderInit, 1);
  auto* slider = dynamic_cast<NSSlider*>(panel->subviews()->objectAtIndex(0));
  auto* label = dynamic_cast<NSTextField*>(panel->subviews()->objectAtIndex(1));
  auto* custom = dynamic_cast<NibTestView*>(panel->subviews()->objectAtIndex(2));
  ASSERT_TRUE(slider && label && custom);
  EXPECT_EQ(panel->autoresizingMask(), NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_DOUBLE_EQ(slider->maxValue(), 10);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 4);
  EXPECT_EQ(slider->tag(), 7);
  EXPECT_FALSE(label->isEditable());
  EXPECT_EQ(custom->framesInit, 1);
  EXPECT_EQ(custom->coderInit, 0);
  EXPECT_TRUE(NSEqualRects(custom->frame(), NSMakeRect(150, 60, 40, 30)));
  EXPECT_EQ(custom->autoresizingMask(), NSViewMinXMargin | NSViewMinYMargin);
  EXPECT_DOUBLE_EQ(custom->tint(), 0.5);

  // Outlets (the owner's too), the action, and the binding, which set the label from the model.
  EXPECT_EQ(controller->slider(), slider);
  EXPECT_EQ(owner->view(), panel);
  EXPECT_EQ(slider->target(), controller);
  // Sends the slider's action to the controller, which copies the value of 4 into level.
  slider->performClick(nil);
  EXPECT_DOUBLE_EQ(controller->level, 4);
  EXPECT_EQ(label->stringValue()->utf8(), "bound");
  // Set by key so that observers hear of the change. The label follows without a further call,
  // which shows that the binding is live and not a single copy made at loading.
  model->setValue_forKey("rebound"_ns, "name"_ns);
  EXPECT_EQ(label->stringValue()->utf8(), "rebound");

  // awakeFromNib in file order, the owner last; the window shows itself.
  EXPECT_EQ(sAwakeLog, (std::vector<std::string>{"first", "view", "view", "bound", "owner"}));
  EXPECT_EQ(window->title()->utf8(), "Nib Window");
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(100, 120, 300, 200)));
  EXPECT_TRUE(window->isVisible());
  window->orderOut(nil);
  // Ends the binding while label and model are both alive, before the graph is let go.
  NSObject_NSKeyValueBindingCreation::unbind(label, NSValueBinding);
}

// Wraps a dictionary in the property list's header and end. The result is empty when the nib is
// refused, so callers test it before use.
NS::Ref<NSNib> NibFromText(const std::string& body) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
  return NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nil));
}

// Makes one outlet entry that sets the source's link to the destination. Either end may be an id
// or a key path.
std::string Connection(const char* source, const char* destination) {
  return std::string("<dict><key>outlet</key><string>link</string><key>source</key><string>") + source +
         "</string><key>destination</key><string>" + destination + "</string></dict>";
}

// The owner's object from another nib and an object of this nib reach each other through the owner.
TEST(NibLoading, ConnectionEndsReachObjectsThroughKeyPathsOfTheOwner) {
  App();
  NS::AutoreleasePool pool;
  auto outside = NS::Ref<NibLink>::Adopt(NibLink::new_());
  auto owner = NS::Ref<NibLink>::Adopt(NibLink::new_());
  // Has to be set before loading: "File's Owner.link" is followed to this object, and without it
  // the path would lead nowhere.
  owner->setLink(outside);
  const std::string objects =
      "<key>objects</key><array><dict><key>id</key><string>inside</string><key>class</key><string>NibLink</string>"
      "</dict><dict><key>id</key><string>spare</string><key>class</key><string>NibLink</string></dict></array>";
  // The first entry links outside to inside, the second inside to outside. The third can follow
  // "inside.link" to outside because the second has already filled it, so the order of the entries
  // matters.
  auto nib = NibFromText("<dict>" + objects + "<key>connections</key><array>" +
                         Connection("File's Owner.link", "inside") + Connection("inside", "File's Owner.link") +
                         Connection("spare", "inside.link") + "</array></dict>");
  ASSERT_TRUE(nib);
  NSArray* top = nil;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(owner, &top));
  auto* inside = dynamic_cast<NibLink*>(top->objectAtIndex(0));
  auto* spare = dynamic_cast<NibLink*>(top->objectAtIndex(1));
  ASSERT_TRUE(inside && spare);
  // The owner itself is unchanged. A key path as source sets the link of the object at its end,
  // not of the owner it starts from.
  EXPECT_EQ(owner->link(), outside.get());
  EXPECT_EQ(outside->link(), inside);
  EXPECT_EQ(inside->link(), outside.get());
  EXPECT_EQ(spare->link(), outside.get());
  // Without an owner there is nothing to reach: nothing is connected, nothing fails.
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(nil, &top));
  EXPECT_EQ(dynamic_cast<NibLink*>(top->objectAtIndex(0))->link(), nullptr);
  // A key path from a name the nib does not know is refused when the nib is read.
  EXPECT_FALSE(NibFromText("<dict>" + objects + "<key>connections</key><array>" + Connection("nobody.link", "inside") +
                           "</array></dict>"));
}

TEST(NibLoading, EachInstantiationMakesANewGraph) {
  App();
  NS::AutoreleasePool pool;
  // Asked for with the extension this time, and it has to find the same nib.
  auto nib = Nib("TestPanel.nib");
  ASSERT_TRUE(nib);
  NSArray* first = nil;
  NSArray* second = nil;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(nil, &first));
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(nil, &second));
  // Different objects show that a nib is a template: a second call makes new ones and does not
  // hand out the first graph again.
  EXPECT_NE(first->objectAtIndex(0), second->objectAtIndex(0));
  // Both graphs have to be taken down, since their windows show themselves on loading and their
  // labels are bound to their models. The label is the panel's second subview.
  for (NSArray* objects : {first, second}) {
    auto* window = Find<NSWindow>(objects);
    if (window) window->orderOut(nil);
    auto* panel = Find<NibTestView>(objects);
    NSObject_NSKeyValueBindingCreation::unbind(panel->subviews()->objectAtIndex(1), NSValueBinding);
  }
}

// A menu that lists one item twice cannot be made: loading raises, and what was made before lets go
// (LeakSanitizer checks at exit).
TEST(NibLoading, AMenuListingAnItemTwiceRaisesAndLetsGoOfWhatWasMade) {
  App();
  NS::AutoreleasePool pool;
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>objects</key><array>"
      "<dict><key>id</key><string>menu</string><key>class</key><string>NSMenu</string><key>items</key><array>"
      "<string>#item</string><string>#item</string></array></dict>"
      "<dict><key>id</key><string>item</string><key>class</key><string>NSMenuItem</string><key>title</key>"
      "<string>Once</string></dict></array></dict></plist>";
  // Reading succeeds, because both references name a known entry. The clash shows only when the
  // second item is added to the menu.
  NSNib* nib = NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nil);
  ASSERT_NE(nib, nullptr);
  NSArray* objects = nullptr;
  EXPECT_THROW(nib->instantiateWithOwner_topLevelObjects(nil, &objects), NS::Exception);
  nib->release();
}

TEST(NibLoading, RefusesMalformedNibsAndPassesOnExceptionsOfConnections) {
  App();
  NS::AutoreleasePool pool;
  EXPECT_FALSE(Nib("NoSuchNib"));
  const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
  // The bodies are meant to be wrong in one way each, named beside them, so a case that is
  // accepted points to the check that let it through.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"not a dictionary", "<array/>"},
      {"no objects", "<dict/>"},
      {"an entry without a class", "<dict><key>objects</key><array><dict><key>id</key><string>a</string></dict></array></dict>"},
      {"a reserved id", "<dict><key>objects</key><array><dict><key>id</key><string>File's Owner</string><key>class</key>"
                        "<string>NSObject</string></dict></array></dict>"},
      {"an id twice", "<dict><key>objects</key><array><dict><key>id</key><string>a</string><key>class</key><string>NSObject"
                      "</string></dict><dict><key>id</key><string>a</string><key>class</key><string>NSView</string></dict>"
                      "</array></dict>"},
      {"an unknown reference", "<dict><key>objects</key><array><dict><key>id</key><string>a</string><key>class</key>"
                               "<string>NSView</string><key>subviews</key><array><string>#b</string></array></dict></array>"
                               "</dict>"},
      {"a connection of two kinds", "<dict><key>objects</key><array><dict><key>id</key><string>a</string><key>class</key>"
                                    "<string>NSObject</string></dict></array><key>connections</key><array><dict><key>"
                                    "outlet</key><string>x</string><key>action</key><string>y:</string><key>source</key>"
                                    "<string>a</string><key>destination</key><string>a</string></dict></array></dict>"},
      {"a binding named by a number", "<dict><key>objects</key><array><dict><key>id</key><string>a</string><key>class"
                                      "</key><string>NSObject</string></dict></array><key>connections</key><array><dict>"
                                      "<key>binding</key><integer>7</integer><key>keyPath</key><string>b</string><key>"
                                      "source</key><string>a</string><key>destination</key><string>a</string></dict>"
                                      "</array></dict>"},
      {"an outlet named by a list", "<dict><key>objects</key><array><dict><key>id</key><string>a</string><key>class"
                                    "</key><string>NSObject</string></dict></array><key>connections</key><array><dict>"
                                    "<key>outlet</key><array/><key>source</key><string>a</string><key>destination"
                                    "</key><string>a</string></dict></array></dict>"},
      {"a binding without a key path", "<dict><key>objects</key><array><dict><key>id</key><string>a</string><key>class"
                                       "</key><string>NSObject</string></dict></array><key>connections</key><array><dict>"
                                       "<key>binding</key><string>value</string><key>source</key><string>a</string><key>"
                                       "destination</key><string>a</string></dict></array></dict>"},
  };
  for (const auto& [what, body] : cases) {
    const std::string xml = std::string(header) + body + "</plist>";
    NSData* data = NSData::dataWithBytes_length(xml.data(), xml.size());
    NSNib* nib = NSNib::alloc()->initWithNibData_bundle(data, nil);
    // A refused nib comes back from its initializer as null and not as an exception, so the whole
    // table can run in one loop.
    EXPECT_EQ(nib, nullptr) << what;
    if (nib) nib->release();
  }

  // This nib reads well, since whether an outlet exists depends on the object's class and shows
  // only when the connection is made.
  auto bad = Nib("BadOutlet");
  ASSERT_TRUE(bad);
  // Caught by hand because the name of the exception matters: the key-value coding error has to
  // reach the caller as it was raised. If nothing is raised, the line after the call records the
  // failure.
  try {
    bad->instantiateWithOwner_topLevelObjects(nil, nullptr);
    ADD_FAILURE() << "an unknown outlet must raise";
  } catch (const NS::Exception& e) {
    EXPECT_TRUE(e.exception()->name()->isEqualToString(NSUndefinedKeyException));
  }
}

// A binding keeps what it observes: the model goes only when the last element bound to it unbinds, so an
// element that outlives its model never reaches a freed object.
TEST(Bindings, KeepTheObservedObjectWhileBound) {
  App();
  BoundModel::sFreed = 0;
  auto* model = static_cast<BoundModel*>(BoundModel::new_());
  auto* label = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
  auto* other = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
  // Binding also copies the current value, so the label has its text although the model's name
  // does not change in this test.
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(label, NSValueBinding, model, "name"_ns, nil);
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(other, NSValueBinding, model, "name"_ns, nil);
  // Gives up the test's own reference. From here only the two bindings keep the model.
  model->release();
  EXPECT_EQ(BoundModel::sFreed, 0);
  {
    // The dictionary returned here refers to the model. A pool of its own drains it before the
    // counts below, where a leftover reference would hide when the model really goes.
    NS::AutoreleasePool pool;
    EXPECT_EQ(NSObject_NSKeyValueBindingCreation::infoForBinding(label, NSValueBinding)->objectForKey(NSObservedObjectKey),
              static_cast<id>(model));
  }
  NSObject_NSKeyValueBindingCreation::unbind(label, NSValueBinding);
  // The second label is still bound, so the model has to be alive. The first keeps the text it was
  // given after it has unbound.
  EXPECT_EQ(BoundModel::sFreed, 0);
  EXPECT_EQ(label->stringValue()->utf8(), "model name");
  label->release();
  other->release();  // a view unbinds as it goes: the last binding lets the model go
  EXPECT_EQ(BoundModel::sFreed, 1);
}

// A nib's elements bound to the nib's owner do not keep it, or owner and nib would keep each other for good.
TEST(Bindings, ANibsBindingsToItsOwnerMakeNoCycle) {
  App();
  BoundModel::sFreed = 0;
  // The topLevelObjects list names the two labels and leaves the model out, so the array handed
  // back holds two objects. The first label is bound to the owner, the second to the nib's own
  // model.
  const std::string body =
      "<dict><key>objects</key><array>"
      "<dict><key>id</key><string>ownerLabel</string><key>class</key><string>NSTextField</string></dict>"
      "<dict><key>id</key><string>model</string><key>class</key><string>BoundModel</string></dict>"
      "<dict><key>id</key><string>modelLabel</string><key>class</key><string>NSTextField</string></dict>"
      "</array><key>connections</key><array>"
      "<dict><key>binding</key><string>value</string><key>source</key><string>ownerLabel</string><key>destination"
      "</key><string>File's Owner</string><key>keyPath</key><string>name</string></dict>"
      "<dict><key>binding</key><string>value</string><key>source</key><string>modelLabel</string><key>destination"
      "</key><string>model</string><key>keyPath</key><string>name</string></dict>"
      "</array><key>topLevelObjects</key><array><string>ownerLabel</string><string>modelLabel</string></array>"
      "</dict>";
  auto nib = NibFromText(body);
  ASSERT_TRUE(nib);
  auto* owner = static_cast<BoundModel*>(BoundModel::new_());
  {
    // Drained before the counts, so that the array from the nib is kept by the owner alone.
    NS::AutoreleasePool pool;
    NSArray* top = nil;
    ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(owner, &top));
    ASSERT_EQ(top->count(), 2u);
    EXPECT_EQ(static_cast<NSTextField*>(top->objectAtIndex(0))->stringValue()->utf8(), "model name");
    // Owner holds array, array holds label, and the label is bound to the owner. If that binding
    // retained the owner, the release below would not free it.
    owner->keep(top);
  }
  // The nib's model lives on in the label bound to it (nothing else keeps it); the owner goes when released,
  // and with it the labels and then the model.
  EXPECT_EQ(BoundModel::sFreed, 0);
  owner->release();
  // The owner counts 1 and releases its array, the labels go and unbind, and the model, left
  // without a holder, makes it 2. A count of 0 would mean that owner and labels hold each other.
  EXPECT_EQ(BoundModel::sFreed, 2);
}

}  // namespace
