// NSUserDefaults: the application's settings, kept as an XML property list in the user's Preferences folder
// (Folder Manager; moved with the user domain's root, LUMIVEX_USER_LIBRARY) named after the application,
// written whole to a temporary file and renamed over the old one. Values are property-list objects and are
// stored as copies; registered defaults answer for keys that hold nothing and are never written. Setting a
// key to the value it holds changes nothing.
// Changes are written by synchronize; else about a second after the first of them, on the main run loop
// (together with those that follow it meanwhile), and at the latest when the process exits.
#pragma once

#include "NSObject.h"

#include <memory>

class NSArray;
class NSData;
class NSDictionary;
class NSString;

extern NSString* const NSUserDefaultsDidChangeNotification;

class NSUserDefaults : public NSObject {
  NS_DECLARE_CLASS(NSUserDefaults, NSObject)

public:
  ~NSUserDefaults() override;
  static NSUserDefaults* standardUserDefaults();
  // Writes what changed and lets the shared object go; the next standardUserDefaults reads the file again.
  static void resetStandardUserDefaults();
  // The application's name for its settings: the main bundle's identifier, else the program's name.
  static NSString* applicationDomainName();

  id objectForKey(NSString* key);
  // A value that is not a property list raises NSInvalidArgumentException; nil removes the key.
  void setObject_forKey(id value, NSString* key);
  void removeObjectForKey(NSString* key);
  NSString* stringForKey(NSString* key);  // a number answers its text
  NSArray* arrayForKey(NSString* key);
  NSDictionary* dictionaryForKey(NSString* key);
  NSData* dataForKey(NSString* key);
  NSInteger integerForKey(NSString* key);
  float floatForKey(NSString* key);
  double doubleForKey(NSString* key);
  BOOL boolForKey(NSString* key);
  void setInteger_forKey(NSInteger value, NSString* key);
  void setFloat_forKey(float value, NSString* key);
  void setDouble_forKey(double value, NSString* key);
  void setBool_forKey(BOOL value, NSString* key);

  void registerDefaults(NSDictionary* registrationDictionary);
  NSDictionary* dictionaryRepresentation();
  // Writes the changes, or reads the file again when there are none; NO when writing failed.
  BOOL synchronize();
  // The file of the application's settings.
  NSString* persistentDomainPath();

private:
  // Writes what changed on the main run loop soon.
  void queueWrite();
  // Writes what changed, if anything; NO when writing failed.
  BOOL writeChanges();
  BOOL writeChangesLocked(NSString* path);

  struct State;
  std::unique_ptr<State> mState;
};
