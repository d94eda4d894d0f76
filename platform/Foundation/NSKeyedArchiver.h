// Keyed archives: object graphs as an XML property list in the usual keyed-archive layout ($archiver,
// $version, $top, $objects, objects referring to each other by {CF$UID}).
//
// Unarchiving makes only what the caller allows: the value classes (strings, numbers, data, dates, arrays,
// dictionaries and sets of these, and index sets), plus classes the caller names with decodeObjectOfClasses:forKey: that
// adopt NSCoding. Every reference is checked, also one to an object an earlier call already made: a second
// key naming that object hands it out only if its class (or, for a collection, every NSCoding class inside)
// is allowed there too. An archive naming any other class, or that is malformed (a CF$UID that is not an
// integer), cyclic or too deep, raises NSInvalidUnarchiveOperationException; the file never decides which
// classes are made.
#pragma once

#include "NSGeometry.h"
#include "NSObject.h"
#include "NSPropertyList.h"

#include <memory>
#include <vector>

class NSData;
class NSMutableData;
class NSString;
class NSCoder;

// A class whose objects can be archived: it writes its fields with the coder's keyed operations and reads
// them back in initWithCoder (a registered class with a default constructor, so that it can be made by name).
// initWithCoder may raise, as the coder does for a field it refuses; the unarchiver then releases the object
// it made, so initWithCoder does not release itself before raising.
class NSCoding {
public:
  virtual ~NSCoding() = default;
  virtual void encodeWithCoder(NSCoder* coder) const = 0;
  virtual id initWithCoder(NSCoder* coder) = 0;
};

class NSCoder : public NSObject {
  NS_DECLARE_CLASS(NSCoder, NSObject)

public:
  virtual void encodeObject_forKey(id object, NSString* key);
  virtual void encodeBool_forKey(BOOL value, NSString* key);
  virtual void encodeInt_forKey(int value, NSString* key);
  virtual void encodeInteger_forKey(NSInteger value, NSString* key);
  virtual void encodeDouble_forKey(double value, NSString* key);
  virtual void encodeFloat_forKey(float value, NSString* key);

  virtual BOOL containsValueForKey(NSString* key);
  // The value classes only.
  virtual id decodeObjectForKey(NSString* key);
  virtual id decodeObjectOfClass_forKey(Class cls, NSString* key);
  // The value classes and the given NSCoding classes.
  virtual id decodeObjectOfClasses_forKey(const std::vector<Class>& classes, NSString* key);
  virtual BOOL decodeBoolForKey(NSString* key);
  virtual int decodeIntForKey(NSString* key);
  virtual NSInteger decodeIntegerForKey(NSString* key);
  virtual double decodeDoubleForKey(NSString* key);
  virtual float decodeFloatForKey(NSString* key);

  // Geometry travels as its string form ("{{x, y}, {w, h}}"); a missing key decodes as zero.
  void encodePoint_forKey(NSPoint point, NSString* key);
  void encodeSize_forKey(NSSize size, NSString* key);
  void encodeRect_forKey(NSRect rect, NSString* key);
  NSPoint decodePointForKey(NSString* key);
  NSSize decodeSizeForKey(NSString* key);
  NSRect decodeRectForKey(NSString* key);
};

class NSKeyedArchiver : public NSCoder {
  NS_DECLARE_CLASS(NSKeyedArchiver, NSCoder)

public:
  ~NSKeyedArchiver() override;
  // An archive with the object under the key "root".
  static NSData* archivedDataWithRootObject(id root);
  NSKeyedArchiver* initForWritingWithMutableData(NSMutableData* data);
  // Only NSPropertyListXMLFormat_v1_0 is written (the default here as well).
  void setOutputFormat(NSPropertyListFormat format) { mFormat = format; }
  NSPropertyListFormat outputFormat() const { return mFormat; }
  // Writes the archive into the data given at initialisation.
  void finishEncoding();

  // An object that is neither a value class nor NSCoding raises NSInvalidArgumentException.
  void encodeObject_forKey(id object, NSString* key) override;
  void encodeBool_forKey(BOOL value, NSString* key) override;
  void encodeInt_forKey(int value, NSString* key) override;
  void encodeInteger_forKey(NSInteger value, NSString* key) override;
  void encodeDouble_forKey(double value, NSString* key) override;
  void encodeFloat_forKey(float value, NSString* key) override;

  struct State;  // inside of the archiver

private:
  NSMutableData* mData = nullptr;
  NSPropertyListFormat mFormat = NSPropertyListXMLFormat_v1_0;
  std::unique_ptr<State> mState;
};

class NSKeyedUnarchiver : public NSCoder {
  NS_DECLARE_CLASS(NSKeyedUnarchiver, NSCoder)

public:
  ~NSKeyedUnarchiver() override;
  // The object under "root" (value classes only).
  static id unarchiveObjectWithData(NSData* data);
  // Raises NSInvalidArgumentException for data that is not a keyed archive.
  NSKeyedUnarchiver* initForReadingWithData(NSData* data);
  void finishDecoding() {}

  BOOL containsValueForKey(NSString* key) override;
  id decodeObjectForKey(NSString* key) override;
  id decodeObjectOfClass_forKey(Class cls, NSString* key) override;
  id decodeObjectOfClasses_forKey(const std::vector<Class>& classes, NSString* key) override;
  BOOL decodeBoolForKey(NSString* key) override;
  int decodeIntForKey(NSString* key) override;
  NSInteger decodeIntegerForKey(NSString* key) override;
  double decodeDoubleForKey(NSString* key) override;
  float decodeFloatForKey(NSString* key) override;

  struct State;  // inside of the unarchiver

private:
  std::unique_ptr<State> mState;
};
