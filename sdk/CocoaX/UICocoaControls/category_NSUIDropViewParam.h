// The parameter face of controls that take dropped content (NSUIDragAndDropURLProtocol). A drop control keeps
// one content string with a type and overrides the content operations (registering contentsType, contents,
// setContents:type:, clearContents and contentsURLDelegate); these defaults serve controls that keep none.
// The content shows as three string parameters: name (type 1), path (2) and URL (3).
#pragma once

#include <AppKit/AppKit.h>

enum : SInt32 {
  kNSUIDropContentsNone = 0,
  kNSUIDropContentsResourceName = 1,
  kNSUIDropContentsFilePath = 2,
  kNSUIDropContentsURL = 3,
};

namespace NSControl_category_NSUIDropViewParam {
// Defaults: nil, 0, nil, nothing, nothing.
id contentsURLDelegate(NSControl* control);
SInt32 contentsType(NSControl* control);
NSString* contents(NSControl* control);
void setContents_type(NSControl* control, NSString* contents, SInt32 type);
void clearContents(NSControl* control);

// clearContents, setContents:type:, then controlContentsChanged: with the control (through the control's
// own registered overrides).
void setContentsParamValue_type(NSControl* control, NSString* value, SInt32 type);
NSString* nameParamValue(NSControl* control);
NSString* pathParamValue(NSControl* control);
NSString* URLParamValue(NSControl* control);
void setNameParamValue(NSControl* control, NSString* name);
void setPathParamValue(NSControl* control, NSString* path);
// A cached file the URL delegate knows for the URL becomes a path; a string that is no URL changes nothing.
void setURLParamValue(NSControl* control, NSString* url);
}  // namespace NSControl_category_NSUIDropViewParam

namespace NSView_category_NSUIDropViewParam {
// Sends the view's target/action with the view itself.
void controlContentsChanged(NSView* view, id sender);
// Strokes the bounds 6 wide in the control tint's colour.
void drawRectDropHighlight(NSView* view, NSRect rect);
}  // namespace NSView_category_NSUIDropViewParam
