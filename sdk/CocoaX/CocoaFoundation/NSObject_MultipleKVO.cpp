/*
 * Sends the single-key will-change or did-change message for each string in a set, skipping other
 * members; a null set does nothing. Callers bracket a change with both calls and the same set,
 * since key-value observing needs them paired for each key.
 */
#include "NSObject_MultipleKVO.h"

bool import_NSObject_MultipleKVO() { return true; }

namespace NSObject_MultipleKVO {

void willChangeValueForMultipleKeys(NSObject* object, NSSet* keys) {
  if (!keys) return;
  for (id key : *keys)
    if (auto* name = dynamic_cast<NSString*>(key)) object->willChangeValueForKey(name);
}

void didChangeValueForMultipleKeys(NSObject* object, NSSet* keys) {
  if (!keys) return;
  for (id key : *keys)
    if (auto* name = dynamic_cast<NSString*>(key)) object->didChangeValueForKey(name);
}

}  // namespace NSObject_MultipleKVO

NS_DEFINE_CATEGORY(NSObject, MultipleKVO, c) {
  c.method("willChangeValueForMultipleKeys:", &NSObject_MultipleKVO::willChangeValueForMultipleKeys);
  c.method("didChangeValueForMultipleKeys:", &NSObject_MultipleKVO::didChangeValueForMultipleKeys);
}
