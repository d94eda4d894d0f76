/*
 * Keeps a mutable array of objects and a set of selected indexes into it, and tells key-value
 * observers when either changes. Edits of the content are bracketed by willChange and didChange,
 * and setSelectionIndexes does the same for the selection. Because the selection is held as
 * indexes, selected objects are looked up in the content at each read. An initializer must run
 * first, since the methods use both members without a null check.
 */
#include "NSArrayController.h"

namespace {
// "selection": the first selected object, nil without a selection; "selection.key" reads and writes its key.
id Selection(NSArrayController* self) {
  NSArray* selected = self->selectedObjects();
  return selected && selected->count() ? selected->objectAtIndex(0) : nil;
}
// Lets observers of "selection" be notified when either key changes, as no method here announces
// "selection" itself.
NSSet* KeyPathsForValuesAffectingSelection() { return NSSet::setWithObjects({"selectionIndexes"_ns, "arrangedObjects"_ns}); }
}  // namespace

NS_DEFINE_CLASS(NSArrayController, c) {
  c.property("content", &NSArrayController::content, &NSArrayController::setContent);
  c.property("arrangedObjects", &NSArrayController::arrangedObjects);
  c.property("selectionIndexes", &NSArrayController::selectionIndexes, &NSArrayController::setSelectionIndexes);
  c.property("selection", &Selection);
  c.classMethod("keyPathsForValuesAffectingSelection", &KeyPathsForValuesAffectingSelection);
  c.property("selectedObjects", &NSArrayController::selectedObjects);
  c.method("addObject:", &NSArrayController::addObject);
  c.method("awakeFromNib", &NSArrayController::awakeFromNib);
}

NSArrayController::~NSArrayController() {
  if (mContent) mContent->release();
  if (mSelection) mSelection->release();
}

id NSArrayController::init() { return initWithContent(nil); }

NSArrayController* NSArrayController::initWithContent(id content) {
  mContent = NSMutableArray::new_();
  mSelection = NSIndexSet::new_();
  if (content) setContent(content);
  return this;
}

// didChange closes the two keys in reverse order, so the notifications nest. Each call needs its
// matching didChange after the edit.
void NSArrayController::willChange() {
  willChangeValueForKey("content"_ns);
  willChangeValueForKey("arrangedObjects"_ns);
}

void NSArrayController::didChange() {
  didChangeValueForKey("arrangedObjects"_ns);
  didChangeValueForKey("content"_ns);
}

void NSArrayController::setContent(id content) {
  willChange();
  mContent->removeAllObjects();
  // An array is copied element by element, so later changes to the caller's array do not show
  // here; another object becomes the sole element.
  if (auto* array = dynamic_cast<NSArray*>(content)) mContent->addObjectsFromArray(array);
  else if (content) mContent->addObject(content);
  didChange();
  // Old indexes would point at unrelated new objects, so the selection is emptied.
  setSelectionIndexes(NSIndexSet::indexSet());
}

// A copy: changing the content later does not alter an array already handed out.
NSArray* NSArrayController::arrangedObjects() const { return NSArray::arrayWithArray(mContent); }

// Makes an NSMutableDictionary unless an object class is set. The object is not added to the
// content.
id NSArrayController::newObject() {
  Class cls = mObjectClass ? mObjectClass : NSMutableDictionary::class_();
  NSObject* object = cls->alloc();
  return object ? object->init() : nil;
}

void NSArrayController::addObject(id object) { insertObject_atArrangedObjectIndex(object, mContent->count()); }

void NSArrayController::insertObject_atArrangedObjectIndex(id object, NSUInteger index) {
  if (!object) return;
  willChange();
  // An index past the end is clamped, so it appends instead of raising.
  mContent->insertObject_atIndex(object, std::min(index, mContent->count()));
  didChange();
}

void NSArrayController::insertObjects_atArrangedObjectIndexes(NSArray* objects, NSIndexSet* indexes) {
  if (!objects || !indexes || objects->count() != indexes->count()) return;
  willChange();
  NSUInteger i = 0;
  // Indexes come in ascending order and refer to the finished array: x, y at 0 and 2 into a, b
  // gives x, a, b and then x, a, y, b.
  indexes->enumerateIndexesUsingBlock([&](NSUInteger index, BOOL*) {
    mContent->insertObject_atIndex(objects->objectAtIndex(i++), std::min(index, mContent->count()));
  });
  didChange();
}

void NSArrayController::removeObjectAtArrangedObjectIndex(NSUInteger index) {
  removeObjectsAtArrangedObjectIndexes(NSIndexSet::indexSetWithIndex(index));
}

void NSArrayController::removeObjectsAtArrangedObjectIndexes(NSIndexSet* indexes) {
  if (!indexes || indexes->count() == 0) return;
  willChange();
  // From the top, so that the lower indexes stay where they are.
  for (NSUInteger i = indexes->lastIndex(); i != NSUInteger(NSNotFound); i = indexes->indexLessThanIndex(i))
    if (i < mContent->count()) mContent->removeObjectAtIndex(i);
  didChange();
  // Selected indexes past the new end are dropped: with 1 and 2 selected of three objects,
  // removing index 2 leaves 1.
  NSMutableIndexSet* kept = NSMutableIndexSet::indexSet();
  mSelection->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) {
    if (i < mContent->count()) kept->addIndex(i);
  });
  setSelectionIndexes(kept);
}

NSIndexSet* NSArrayController::selectionIndexes() const { return mSelection; }

BOOL NSArrayController::setSelectionIndexes(NSIndexSet* indexes) {
  willChangeValueForKey("selectionIndexes"_ns);
  willChangeValueForKey("selectedObjects"_ns);
  // Copied before the old set is released, so passing the current selection back in works. Nil
  // becomes an empty set, which keeps mSelection non-null.
  NSIndexSet* copy = indexes ? static_cast<NSIndexSet*>(indexes->copy()) : NSIndexSet::new_();
  mSelection->release();
  mSelection = copy;
  didChangeValueForKey("selectedObjects"_ns);
  didChangeValueForKey("selectionIndexes"_ns);
  return YES;
}

NSArray* NSArrayController::selectedObjects() const {
  NSMutableArray* objects = NSMutableArray::array();
  mSelection->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) {
    // Indexes are not checked when set, and setContent replaces the objects before it clears the
    // selection, so those out of range are skipped here.
    if (i < mContent->count()) objects->addObject(mContent->objectAtIndex(i));
  });
  return objects;
}
