/*
 * Presents one typed content string of a control as separate name, path and URL parameters. Reads
 * and writes go through selectors instead of direct calls, so a control that registers its own
 * content methods is reached even though the functions here know just NSControl. Each write
 * clears, stores and then announces the change, which ends in the view's target and action. A URL
 * may be turned into a cached file path on the way in.
 */
#include "category_NSUIDropViewParam.h"

#include <CocoaX/CocoaFoundation/category_NSViewControlTarget.h>

namespace {
const SEL kContentsType = sel_registerName("contentsType");
const SEL kContents = sel_registerName("contents");
const SEL kClearContents = sel_registerName("clearContents");
const SEL kURLDelegate = sel_registerName("contentsURLDelegate");
const SEL kContentsChanged = sel_registerName("controlContentsChanged:");
const SEL kCachedPath = sel_registerName("getURLCachedPathName:");

// The control's own content operations, overridden by registering them.
SInt32 TypeOf(NSControl* c) {
  auto* n = dynamic_cast<NSNumber*>(c->performSelector(kContentsType));
  // An answer that is no number counts as 0, the "none" type, so all three parameters then read as
  // nil.
  return n ? n->intValue() : 0;
}
NSString* ContentsOf(NSControl* c) { return dynamic_cast<NSString*>(c->performSelector(kContents)); }

// A URL with a scheme, as CFURL reads it.
bool IsURL(NSString* s) {
  // Parsing alone is not enough, since CFURL also accepts relative references. "pic.png" parses
  // but has no scheme and is refused, while "data:x" passes.
  if (!s || s->length() == 0) return false;
  CFURLRef url = CFURLCreateWithString(nullptr, s->CFString(), nullptr);
  if (!url) return false;
  CFStringRef scheme = CFURLCopyScheme(url);
  // The scheme is a copy with its own reference, so the URL can go before the scheme is tested.
  CFRelease(url);
  if (!scheme) return false;
  CFRelease(scheme);
  return true;
}
}  // namespace

namespace NSControl_category_NSUIDropViewParam {

// These defaults are what the selectors reach on a control that overrides nothing: it stores
// nothing and reads back as empty.
id contentsURLDelegate(NSControl*) { return nil; }
SInt32 contentsType(NSControl*) { return 0; }
NSString* contents(NSControl*) { return nil; }
void setContents_type(NSControl*, NSString*, SInt32) {}
void clearContents(NSControl*) {}

void setContentsParamValue_type(NSControl* control, NSString* value, SInt32 type) {
  // The old content goes first and the notice comes last, so a target that reads the control
  // during its action sees the new value and type.
  control->performSelector(kClearContents);
  static const SEL kSetContents = sel_registerName("setContents:type:");
  control->performSelector_withObject_withObject(kSetContents, value, NSNumber::numberWithInt(type));
  control->performSelector_withObject(kContentsChanged, control);
}

// A parameter answers just when the stored type matches its own. With a path stored, the type is
// 2, so the name and the URL read as nil.
NSString* nameParamValue(NSControl* c) { return TypeOf(c) == kNSUIDropContentsResourceName ? ContentsOf(c) : nil; }
NSString* pathParamValue(NSControl* c) { return TypeOf(c) == kNSUIDropContentsFilePath ? ContentsOf(c) : nil; }
NSString* URLParamValue(NSControl* c) { return TypeOf(c) == kNSUIDropContentsURL ? ContentsOf(c) : nil; }

void setNameParamValue(NSControl* c, NSString* name) {
  setContentsParamValue_type(c, name, kNSUIDropContentsResourceName);
}
void setPathParamValue(NSControl* c, NSString* path) { setContentsParamValue_type(c, path, kNSUIDropContentsFilePath); }

void setURLParamValue(NSControl* c, NSString* url) {
  const bool made = IsURL(url);
  // The URL delegate may know a local copy. Its path is then stored as type 2 in place of the URL,
  // so URLParamValue reads nil afterwards and pathParamValue gives the file.
  if (made && c->respondsToSelector(kURLDelegate)) {
    NSObject* delegate = c->performSelector(kURLDelegate);
    if (delegate && delegate->respondsToSelector(kCachedPath))
      if (auto* path = dynamic_cast<NSString*>(delegate->performSelector_withObject(kCachedPath, url))) {
        setPathParamValue(c, path);
        return;
      }
  }
  // Reached when no cached path was found. A string that failed the test is neither stored nor
  // announced, and the earlier content stays.
  if (made) setContentsParamValue_type(c, url, kNSUIDropContentsURL);
}

}  // namespace NSControl_category_NSUIDropViewParam

namespace NSView_category_NSUIDropViewParam {

// The sender is ignored; the target receives the view whose content changed.
void controlContentsChanged(NSView* view, id) { NSView_category_NSViewControlTarget::performTargetActionWithObject(view, view); }

void drawRectDropHighlight(NSView* view, NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  CGContextSaveGState(c);
  // The blue control tint's colour.
  CGContextSetRGBStrokeColor(c, 0.16, 0.43, 0.86, 1);
  CGContextSetLineWidth(c, 6);
  // The stroke is centred on the edge of the bounds: of its 6 units, 3 fall inside and 3 outside,
  // where clipping to the view would hide them. The whole bounds are outlined whatever rectangle
  // was passed.
  CGContextStrokeRect(c, view->bounds());
  CGContextRestoreGState(c);
}

}  // namespace NSView_category_NSUIDropViewParam

namespace {
using namespace NSControl_category_NSUIDropViewParam;
}

NS_DEFINE_CATEGORY(NSControl, category_NSUIDropViewParam, c) {
  c.method("contentsURLDelegate", &contentsURLDelegate);
  c.method("contentsType", &contentsType);
  c.method("contents", &contents);
  c.method("setContents:type:", &setContents_type);
  c.method("clearContents", &clearContents);
  c.method("setContentsParamValue:type:", &setContentsParamValue_type);
  c.property("nameParamValue", &nameParamValue, &setNameParamValue);
  c.property("pathParamValue", &pathParamValue, &setPathParamValue);
  c.property("URLParamValue", &URLParamValue, &setURLParamValue);
}

NS_DEFINE_CATEGORY(NSView, category_NSUIDropViewParam, c) {
  c.method("controlContentsChanged:", &NSView_category_NSUIDropViewParam::controlContentsChanged);
  c.method("drawRectDropHighlight:", &NSView_category_NSUIDropViewParam::drawRectDropHighlight);
}
