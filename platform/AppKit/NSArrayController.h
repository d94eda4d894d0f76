// NSArrayController: a mutable array of content objects arranged in content order, with a selection of
// arranged indexes. "arrangedObjects", "selectionIndexes", "selectedObjects" and "content" are observable
// keys, so table columns bound to "arrangedObjects.key" follow every change. New objects are of the
// object class (NSMutableDictionary unless set).
#pragma once

#include <Foundation/Foundation.h>

class NSArrayController : public NSObject {
  NS_DECLARE_CLASS(NSArrayController, NSObject)

public:
  ~NSArrayController() override;
  id init() override;
  NSArrayController* initWithContent(id content);
  virtual void awakeFromNib() {}

  id content() const { return mContent; }
  // The array's objects become the content (the array itself is not kept).
  void setContent(id content);
  NSArray* arrangedObjects() const;
  Class objectClass() const { return mObjectClass; }
  void setObjectClass(Class cls) { mObjectClass = cls; }
  // A new object of the object class, owned by the caller.
  virtual id newObject();

  void addObject(id object);
  void insertObject_atArrangedObjectIndex(id object, NSUInteger index);
  void insertObjects_atArrangedObjectIndexes(NSArray* objects, NSIndexSet* indexes);
  void removeObjectAtArrangedObjectIndex(NSUInteger index);
  void removeObjectsAtArrangedObjectIndexes(NSIndexSet* indexes);

  NSIndexSet* selectionIndexes() const;
  BOOL setSelectionIndexes(NSIndexSet* indexes);
  NSArray* selectedObjects() const;

private:
  void willChange();
  void didChange();
  NSMutableArray* mContent = nullptr;
  NSIndexSet* mSelection = nullptr;
  Class mObjectClass = nullptr;
};
