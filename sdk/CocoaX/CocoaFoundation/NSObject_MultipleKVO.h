// NSObject(MultipleKVO): will-change and did-change notifications for a whole set of keys at once.
#pragma once

#include <Foundation/Foundation.h>

bool import_NSObject_MultipleKVO();

namespace NSObject_MultipleKVO {
void willChangeValueForMultipleKeys(NSObject* object, NSSet* keys);
void didChangeValueForMultipleKeys(NSObject* object, NSSet* keys);
}  // namespace NSObject_MultipleKVO
