/*
 * Turns a dictionary into keyed-archive bytes and back. Decoding looks up just the root key it is
 * given, so a reader has to pass the key the writer used; the overloads without a key both fall
 * back on defaultRootKey(). On the way back the decoded dictionary is copied by the create
 * function, and the dictionaryWith functions autorelease that copy.
 */
#include "NSDictionary_PropertyListArchiving.h"

bool import_NSDictionary_PropertyListArchiving() { return true; }

namespace NSDictionary_PropertyListArchiving {

NSString* defaultRootKey() { return "NSDictionary_PropertyListArchivingDefaultKey"_ns; }

NSData* propertyListData(NSDictionary* dictionary, NSString* rootKey) {
  NSMutableData* data = NSMutableData::data();
  NS::Ref<NSKeyedArchiver> archiver =
      NS::Ref<NSKeyedArchiver>::Adopt(NSKeyedArchiver::alloc()->initForWritingWithMutableData(data));
  archiver->setOutputFormat(NSPropertyListXMLFormat_v1_0);
  archiver->encodeObject_forKey(dictionary, rootKey);
  // The archive is complete in `data` only after this call, so it has to come before the return.
  archiver->finishEncoding();
  return data;
}

NSData* propertyListData(NSDictionary* dictionary) { return propertyListData(dictionary, defaultRootKey()); }

NSDictionary* createDictionaryFromPropertyListData_withKey(NSData* data, NSString* rootKey,
                                                           const std::vector<Class>& allowedClasses) {
  if (!data || !rootKey) return nil;
  NS::Ref<NSKeyedUnarchiver> unarchiver =
      NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(data));
  // A root object that is not a dictionary becomes null here and so ends as nil.
  auto* found = dynamic_cast<NSDictionary*>(unarchiver->decodeObjectOfClasses_forKey(allowedClasses, rootKey));
  unarchiver->finishDecoding();
  return found ? NSDictionary::alloc()->initWithDictionary(found) : nil;
}

NSDictionary* dictionaryWithPropertyListData_andKey(NSData* data, NSString* rootKey,
                                                    const std::vector<Class>& allowedClasses) {
  NSDictionary* d = createDictionaryFromPropertyListData_withKey(data, rootKey, allowedClasses);
  return d ? d->autorelease() : nil;
}

NSDictionary* dictionaryWithPropertyListData(NSData* data) {
  return dictionaryWithPropertyListData_andKey(data, defaultRootKey());
}

}  // namespace NSDictionary_PropertyListArchiving
