/*
 * Numbers each holder from one shared counter as its attributes are set up, and takes its id from
 * that number. The title is not stored but worked out on request from the tool tip or the number,
 * and the icon and the description are both built from it. Setting the controller by any of its
 * routes ends in one setter, which stores the host and registers the holder with it. The icon is
 * drawn off screen, with a text helper that swaps the current graphics context and puts it back.
 */
#include "NSUIMultiViewClientViewHolder.h"

#include <CoreG/namespace_CoreGraphics_RoundRectPath.h>
#include <CoreX/CoreMachDebugLog.h>

#include <atomic>

bool import_NSUIMultiViewClientViewHolder() { return import_NSUIViewHolder(); }

namespace {

// Atomic, so holders made on different threads still get different numbers.
std::atomic<int32_t> sInstanceCounter{0};

// Serves both setter selectors registered below, so either name also registers the holder.
void SetControllerKVC(NSUIMultiViewClientViewHolder* holder, NSObject* controller) {
  holder->setOutletMultiViewController(controller);
}

NSObject* ControllerKVC(NSUIMultiViewClientViewHolder* holder) { return holder->outletMultiViewController(); }

}  // namespace

NS_DEFINE_CLASS(NSUIMultiViewClientViewHolder, c) {
  c.property("multiViewTitle", &NSUIMultiViewClientViewHolder::multiViewTitle);
  c.method("localizedMultiViewTitle", &NSUIMultiViewClientViewHolder::localizedMultiViewTitle);
  c.method("multiViewIconImage", &NSUIMultiViewClientViewHolder::multiViewIconImage);
  c.property("multiViewID", &NSUIMultiViewClientViewHolder::multiViewID);
  c.property("instanceNumber", &NSUIMultiViewClientViewHolder::instanceNumber);
  c.property("outletMultiViewID", &NSUIMultiViewClientViewHolder::outletMultiViewID,
             &NSUIMultiViewClientViewHolder::setOutletMultiViewID);
  c.method("outletMultiViewController", &ControllerKVC);
  c.method("setOutletMultiViewController:", &SetControllerKVC);
  c.method("setMultiViewController:", &SetControllerKVC);
}

id NSUIMultiViewClientViewHolder::initViewAttributes() {
  if (!NSUIViewHolder::initViewAttributes()) return nil;
  // The counter's old value is used, so the first holder gets 0. Ids wrap where numbers do not:
  // number 300 has id 44, the same as number 44.
  mInstanceNumber = sInstanceCounter.fetch_add(1);
  // A small per-object value from the order of making, not from the object's address: the same on every run.
  mMultiViewID = uint32_t(mInstanceNumber) & 0xFF;
  return this;
}

// Any non-nil tool tip wins, even an empty one; the number is used only when there is none.
NSString* NSUIMultiViewClientViewHolder::multiViewTitle() const {
  if (NSString* tip = toolTip()) return tip;
  return NSString::stringWithFormat("%d"_ns, mInstanceNumber);
}

NSImage* NSUIMultiViewClientViewHolder::multiViewIconImage() { return defaultIconImageWithTitle(multiViewTitle()); }

void NSUIMultiViewClientViewHolder::setToolTip(NSString* toolTip) {
  // The title is read from the tool tip, so the change is announced around the base call for
  // observers to see the old and the new title.
  willChangeValueForKey("multiViewTitle"_ns);
  NSUIViewHolder::setToolTip(toolTip);
  didChangeValueForKey("multiViewTitle"_ns);
}

void NSUIMultiViewClientViewHolder::setOutletMultiViewID(uint32_t value) {
  willChangeValueForKey("multiViewTitle"_ns);
  // Stored as given, without the mask that limits the ids made from instance numbers.
  mMultiViewID = value;
  didChangeValueForKey("multiViewTitle"_ns);
}

void NSUIMultiViewClientViewHolder::setOutletMultiViewController(NSObject* controller) {
  // Stored before registering, so a controller that asks the holder for its host during the call
  // gets the new one. Nil just clears the host.
  mHostViewController = controller;
  // Controllers with the C++ protocol are called directly; others are reached by selector if they
  // respond to it.
  if (auto* host = dynamic_cast<NSUIMultiViewControllerProtocol*>(controller)) host->registerMultiViewClient(this);
  else if (controller && controller->respondsToSelector("registerMultiViewClient:"_sel))
    controller->performSelector_withObject("registerMultiViewClient:"_sel, this);
}

NSString* NSUIMultiViewClientViewHolder::description() const {
  // Id 7 with title Main ends in {07:'Main'}; an id of 100 or more prints all its digits.
  return NSString::stringWithFormat("%@ {%02u:'%@'}"_ns, className(), mMultiViewID, multiViewTitle());
}

NSImage* NSUIMultiViewClientViewHolder::defaultIconImageWithTitle(NSString* title) {
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(32, 32));
  if (!image) {
    _CoreMachDebugVerifyBody("+[NSUIMultiViewClientViewHolder defaultIconImageWithTitle:]", __FILE__, __LINE__,
                             " code : image");
    return nil;
  }
  image->autorelease();
  image->lockFocus();
  try {
    NSGraphicsContext* context = NSGraphicsContext::currentContext();
    CGContextRef c = context ? context->CGContext() : nullptr;
    if (c) {
      CGContextSaveGState(c);
      // Clearing first leaves the corners outside the rounded shape transparent.
      CGContextClearRect(c, CGRectMake(0, 0, 32, 32));
      CGContextSetRGBFillColor(c, 0.1, 0.1, 0.1, 1);
      CGContextSetRGBStrokeColor(c, 1, 1, 1, 0.5);
      // The path is drawn in units of its corner radius: 1/8 is one point at radius 8.
      CoreGraphics::DrawRoundRect(c, 0, 0, 32, 32, 1.0f / 8, 8);
      drawTextInContext_pageRect_text_textSize(c, NSMakeRect(0, 0, 32, 32), title, 12);
      CGContextRestoreGState(c);
    }
  } catch (const NS::Exception&) {
    // The tile as far as it got.
  }
  image->unlockFocus();
  return image;
}

void NSUIMultiViewClientViewHolder::drawTextInContext_pageRect_text_textSize(void* port, NSRect rect, NSString* text,
                                                                            float size) {
  // Checked before the context is touched; a nil title therefore gives a tile without text.
  if (!port || !text) return;
  NS::Ref<NSGraphicsContext> previous(NSGraphicsContext::currentContext());
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(port, NO));
  // Puts the earlier context back on return and on an exception alike. It is declared after the
  // reference that retains that context, so it runs before the reference lets go.
  struct Restore {
    NSGraphicsContext* previous;
    ~Restore() { NSGraphicsContext::setCurrentContext(previous); }
  } restore{previous.get()};
  // The default style is shared and can't be changed, so a mutable copy is aligned instead. The
  // dictionary retains the copy, which allows the release below.
  auto* style = static_cast<NSMutableParagraphStyle*>(NSParagraphStyle::defaultParagraphStyle()->mutableCopy());
  style->setAlignment(NSTextAlignmentCenter);
  NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSFont::boldSystemFontOfSize(size), NSFontAttributeName}, {style, NSParagraphStyleAttributeName}});
  style->release();
  NSString_NSStringDrawing::drawInRect_withAttributes(text, rect, attributes);
}
