// CIFilter: a named image operation with input values set by key ("inputImage", "inputRadius", ...) and
// its result read as "outputImage". The result is a recipe: nothing is computed until a context
// renders it. Built in: "CIGaussianBlur", "CIBloom", "CICrop", "CIBumpDistortion"; image units add
// more by name (CIPlugIn.h).
#pragma once

#include "CIImage.h"
#include "CIVector.h"

#include <map>
#include <string>

// Keys of the attribute dictionary.
extern NSString* const kCIAttributeFilterName;
extern NSString* const kCIAttributeFilterDisplayName;
extern NSString* const kCIAttributeFilterCategories;
extern NSString* const kCIAttributeClass;
extern NSString* const kCIAttributeType;
extern NSString* const kCIAttributeDefault;
extern NSString* const kCIAttributeMin;
extern NSString* const kCIAttributeMax;
extern NSString* const kCIAttributeSliderMin;
extern NSString* const kCIAttributeSliderMax;
extern NSString* const kCIAttributeIdentity;
// Values of kCIAttributeType.
extern NSString* const kCIAttributeTypeScalar;
extern NSString* const kCIAttributeTypeDistance;
extern NSString* const kCIAttributeTypePosition;
extern NSString* const kCIAttributeTypeRectangle;
extern NSString* const kCIAttributeTypeTime;
// Input and output keys.
extern NSString* const kCIInputImageKey;
extern NSString* const kCIInputRadiusKey;
extern NSString* const kCIInputIntensityKey;
extern NSString* const kCIInputCenterKey;
extern NSString* const kCIInputScaleKey;
extern NSString* const kCIOutputImageKey;

class CIFilter;

// What makes the filters registered under a name.
class CIFilterConstructor {
public:
  virtual ~CIFilterConstructor() = default;
  // An autoreleased filter, or nil.
  virtual CIFilter* filterWithName(NSString* name) = 0;
};

class CIFilter : public NSObject {
  NS_DECLARE_CLASS(CIFilter, NSObject)

public:
  ~CIFilter() override;

  // Autoreleased; nil for a name nobody registered. The inputs start empty: setDefaults fills them.
  static CIFilter* filterWithName(NSString* name);
  // Names filterWithName: knows, built-in and registered.
  static NSArray* filterNames();
  // Makes the name known; `constructor` must outlive the program's use of the name (image units are
  // never unloaded). The attributes answer `attributes` for filters of that name.
  static void registerFilterName_constructor_classAttributes(NSString* name, CIFilterConstructor* constructor,
                                                             NSDictionary* attributes);

  NSString* name() const { return mName; }
  void setName(NSString* name);
  // kCIAttributeFilterName and, per input key, a dictionary of its class, type, default and bounds.
  NSDictionary* attributes() const;
  NSArray* inputKeys() const;
  NSArray* outputKeys() const;
  // Every input that has a default takes it.
  virtual void setDefaults();

  // Inputs by key; keys the class has accessors for go to them, others are kept by the filter.
  // "outputImage" answers outputImage().
  id valueForKey(NSString* key) override;
  void setValue_forKey(id value, NSString* key) override;
  // nil while a needed input is missing.
  virtual CIImage* outputImage();

protected:
  // The attributes of this filter's name (class attributes of a registered name, or the built-in table).
  NSDictionary* classAttributes() const;
  id input(NSString* key) const;
  // An input as a number, or `fallback` when it is missing or not a number.
  double inputNumber(NSString* key, double fallback) const;

private:
  NSString* mName = nullptr;
  std::map<std::string, id> mInputs;  // retained values
};
