// NSNib: an object graph stored as a nib file of our own, an XML property list named Name.nib in a bundle's
// Resources, made again each time it is instantiated with an owner. The file:
//
//   objects           array of entries, each a dictionary with
//     id                the object's name within the nib (not "File's Owner", "Application" or
//                       "First Responder", which stand for the owner, NSApp and nil)
//     class             a class registered with the runtime (NSClassFromString); nib singletons answer their
//                       one instance
//     (other keys)      what the class decodes: views, cells, windows, menus, menu items and other coding
//                       objects (fonts: "NSName", "NSSize"; colours: "NSColorSpace", "NSRed", ...) are made
//                       with initWithCoder: over the entry ("frame" = "{{x, y}, {w, h}}", "subviews",
//                       "autoresizingMask", "minValue", "title", "items", "submenu", ...); every other
//                       object with init
//     customView        YES: a view made with initWithFrame: instead (then only "frame", "autoresizingMask",
//                       "hidden" and "subviews" are read)
//     properties        key paths set with key-value coding after the object is made
//     visibleAtLaunch   YES: a window shown when the nib has been loaded
//   A string "#name" in an entry refers to the object of that id (made on first use); "##" starts a string
//   that begins with "#".
//   connections       array of dictionaries, in order:
//     {outlet, source, destination}          source.outlet = destination (key-value coding; not retained
//                                            where the setter does not retain)
//     {action, source, destination}          the source control's target and action ("First Responder":
//                                            nil target)
//     {binding, source, destination, keyPath, options}   bind:toObject:withKeyPath:options: (the bound
//                                            object is retained, except the owner, which keeps the nib's
//                                            objects)
//     A source or destination "name.key.path" is the object that key path reaches from "name" (an id or
//     "File's Owner"), so that a nib connects to objects its owner got from another nib.
//   topLevelObjects   ids of the objects handed to the caller (by default those no other entry refers to)
//
// Instantiating makes every object in file order (a referenced object earlier), sets the properties, makes
// the connections, sends awakeFromNib to each object that answers it in file order and then to the owner,
// and shows the windows visible at launch. Objects that neither the top-level objects nor another object
// retain go away when loading ends. An exception raised on the way (an outlet the source does not have, a
// class that cannot be made) passes to the caller.
#pragma once

#include <Foundation/Foundation.h>

class NSNib : public NSObject {
  NS_DECLARE_CLASS(NSNib, NSObject)

public:
  ~NSNib() override;
  // The nib "name" (".nib" may be given) of the bundle (nil: the main bundle); nil (the receiver released)
  // when there is no such file or it is not a well-formed nib.
  NSNib* initWithNibNamed_bundle(NSString* name, NSBundle* bundle);
  NSNib* initWithNibData_bundle(NSData* data, NSBundle* bundle);

  // YES when every object was made and connected. The top-level objects are retained by the array only;
  // with a null pointer they live only as long as something else retains them.
  BOOL instantiateWithOwner_topLevelObjects(id owner, NSArray** topLevelObjects);
  BOOL instantiateNibWithOwner_topLevelObjects(id owner, NSArray** topLevelObjects) {
    return instantiateWithOwner_topLevelObjects(owner, topLevelObjects);
  }

private:
  NSDictionary* mDescription = nullptr;
  NSBundle* mBundle = nullptr;
};

namespace NSBundle_NSNibLoading {
BOOL loadNibNamed_owner_topLevelObjects(NSBundle* bundle, NSString* name, id owner, NSArray** topLevelObjects);
}
