/*
 * Implements four image filters and the table through which they are found by name. A filter does
 * no pixel work: outputImage wraps the input image's recipe in a further one, which is rendered
 * later. The table pairs each name with a function that makes the filter and one that describes
 * its parameters. Creation, the list of names and the attribute lookup all go through that table,
 * so a new filter needs a class and an entry there. Attribute dictionaries are built on first
 * request and cached under a lock.
 */
#include "CIBuiltinFilters.h"

#include "CIRecipe.h"

#include <cfloat>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace {

// Each filter reads its inputs when its output is asked for and answers a recipe over its input image.
class CIGaussianBlur final : public CIFilter {
  NS_DECLARE_CLASS(CIGaussianBlur, CIFilter)
public:
  CIImage* outputImage() override {
    // The cast gives null both for a missing input and for an object of another class, so either
    // one leads to a nil output.
    auto* image = dynamic_cast<CIImage*>(input(kCIInputImageKey));
    if (!image) return nil;
    // The fallback radius of 10 is repeated as the default in Builtins(); the two have to be
    // changed together.
    return CIImage::imageWithRecipe(CI::MakeBlur(image->recipe(), inputNumber(kCIInputRadiusKey, 10.0)));
  }
};
NS_DEFINE_CLASS(CIGaussianBlur, c) {}

class CIBloom final : public CIFilter {
  NS_DECLARE_CLASS(CIBloom, CIFilter)
public:
  CIImage* outputImage() override {
    auto* image = dynamic_cast<CIImage*>(input(kCIInputImageKey));
    if (!image) return nil;
    return CIImage::imageWithRecipe(CI::MakeBloom(image->recipe(), inputNumber(kCIInputRadiusKey, 10.0),
                                                  inputNumber(kCIInputIntensityKey, 0.5)));
  }
};
NS_DEFINE_CLASS(CIBloom, c) {}

class CICrop final : public CIFilter {
  NS_DECLARE_CLASS(CICrop, CIFilter)
public:
  CIImage* outputImage() override {
    auto* image = dynamic_cast<CIImage*>(input(kCIInputImageKey));
    if (!image) return nil;
    auto* rect = dynamic_cast<CIVector*>(input("inputRectangle"_ns));
    // Without a rectangle the input image itself comes back, which matches the default rectangle
    // in the table.
    if (!rect) return image;
    return CIImage::imageWithRecipe(CI::MakeCrop(image->recipe(), rect->CGRectValue()));
  }
};
NS_DEFINE_CLASS(CICrop, c) {}

class CIBumpDistortion final : public CIFilter {
  NS_DECLARE_CLASS(CIBumpDistortion, CIFilter)
public:
  CIImage* outputImage() override {
    auto* image = dynamic_cast<CIImage*>(input(kCIInputImageKey));
    if (!image) return nil;
    auto* centre = dynamic_cast<CIVector*>(input(kCIInputCenterKey));
    // The same centre as the default in the table, used when the input is missing or not a vector.
    CGPoint c = centre ? centre->CGPointValue() : CGPointMake(150, 150);
    return CIImage::imageWithRecipe(CI::MakeBumpDistortion(image->recipe(), c, inputNumber(kCIInputRadiusKey, 300),
                                                           inputNumber(kCIInputScaleKey, 0.5)));
  }
};
NS_DEFINE_CLASS(CIBumpDistortion, c) {}

// Describes one filter input. Nil arguments leave their key out, because a dictionary cannot hold
// nil. The minimum serves as both the hard limit and the slider's lower end, while the maximum
// applies to the slider only.
NSDictionary* Parameter(NSString* className, NSString* type, id defaultValue, id minimum, id sliderMax,
                        id identity) {
  NSMutableDictionary* p = NSMutableDictionary::dictionary();
  p->setObject_forKey(className, kCIAttributeClass);
  if (type) p->setObject_forKey(type, kCIAttributeType);
  if (defaultValue) p->setObject_forKey(defaultValue, kCIAttributeDefault);
  if (minimum) {
    p->setObject_forKey(minimum, kCIAttributeMin);
    p->setObject_forKey(minimum, kCIAttributeSliderMin);
  }
  if (sliderMax) p->setObject_forKey(sliderMax, kCIAttributeSliderMax);
  if (identity) p->setObject_forKey(identity, kCIAttributeIdentity);
  return p;
}

NSDictionary* ImageParameter() { return Parameter("CIImage"_ns, nil, nil, nil, nil, nil); }

NSNumber* Number(double v) { return NSNumber::numberWithDouble(v); }

// Holds functions instead of finished objects, so that going through the table creates no filters
// or dictionaries.
struct Builtin {
  const char* name;
  std::function<CIFilter*()> make;
  std::function<NSDictionary*()> parameters;  // input key -> parameter dictionary
};

const std::vector<Builtin>& Builtins() {
  // Built on the first call and never changed afterwards, so pointers to its entries stay valid
  // and reading needs no lock. In the parameter lists the value comes before its key.
  static const std::vector<Builtin> builtins = {
      {"CIGaussianBlur", [] { return static_cast<CIFilter*>(CIGaussianBlur::new_()); },
       [] {
         return NSDictionary::dictionaryWithObjectsAndKeys(
             {{ImageParameter(), kCIInputImageKey},
              {Parameter("NSNumber"_ns, kCIAttributeTypeDistance, Number(10), Number(0), Number(100), Number(0)),
               kCIInputRadiusKey}});
       }},
      {"CIBloom", [] { return static_cast<CIFilter*>(CIBloom::new_()); },
       [] {
         return NSDictionary::dictionaryWithObjectsAndKeys(
             {{ImageParameter(), kCIInputImageKey},
              {Parameter("NSNumber"_ns, kCIAttributeTypeDistance, Number(10), Number(0), Number(100), Number(0)),
               kCIInputRadiusKey},
              {Parameter("NSNumber"_ns, kCIAttributeTypeScalar, Number(0.5), Number(0), Number(1), Number(0)),
               kCIInputIntensityKey}});
       }},
      {"CICrop", [] { return static_cast<CIFilter*>(CICrop::new_()); },
       [] {
         // The default keeps everything.
         CGFloat big = CGFLOAT_MAX / 4;
         // A quarter of the largest value keeps the sums finite: the width is 2 * big, and the far
         // edge -big + 2 * big is big again. Starting from the largest value itself, the width
         // would overflow to infinity.
         return NSDictionary::dictionaryWithObjectsAndKeys(
             {{ImageParameter(), kCIInputImageKey},
              {Parameter("CIVector"_ns, kCIAttributeTypeRectangle, CIVector::vectorWithX_Y_Z_W(-big, -big, 2 * big, 2 * big),
                         nil, nil, nil),
               "inputRectangle"_ns}});
       }},
      {"CIBumpDistortion", [] { return static_cast<CIFilter*>(CIBumpDistortion::new_()); },
       [] {
         // The scale runs from -1 to 1, the one parameter here whose minimum is below zero.
         return NSDictionary::dictionaryWithObjectsAndKeys(
             {{ImageParameter(), kCIInputImageKey},
              {Parameter("CIVector"_ns, kCIAttributeTypePosition, CIVector::vectorWithX_Y(150, 150), nil, nil, nil),
               kCIInputCenterKey},
              {Parameter("NSNumber"_ns, kCIAttributeTypeDistance, Number(300), Number(0), Number(600), Number(0)),
               kCIInputRadiusKey},
              {Parameter("NSNumber"_ns, kCIAttributeTypeScalar, Number(0.5), Number(-1), Number(1), Number(0)),
               kCIInputScaleKey}});
       }},
  };
  return builtins;
}

// Compares the whole name exactly and returns a pointer into the static table, or null for a nil
// or unknown name.
const Builtin* Find(NSString* name) {
  if (!name) return nullptr;
  for (const Builtin& b : Builtins())
    if (name->isEqualToString(NSString::stringWithUTF8String(b.name))) return &b;
  return nullptr;
}

}  // namespace

namespace CI {

CIFilter* MakeBuiltinFilter(NSString* name) {
  const Builtin* b = Find(name);
  CIFilter* filter = b ? b->make() : nil;
  // The object from new_ belongs to this function; autorelease passes it on without the caller
  // having to release it. Each call makes a separate filter, so inputs are not shared.
  return filter ? static_cast<CIFilter*>(filter->autorelease()) : nil;
}

std::vector<NSString*> BuiltinFilterNames() {
  std::vector<NSString*> names;
  for (const Builtin& b : Builtins()) names.push_back(NSString::stringWithUTF8String(b.name));
  return names;
}

NSDictionary* BuiltinFilterAttributes(NSString* name) {
  static std::mutex lock;
  static auto* made = new std::map<std::string, NSDictionary*>;  // kept for the program's life
  const Builtin* b = Find(name);
  if (!b) return nil;
  // Held while the dictionary is built, so two threads asking at once cannot both make it. The
  // lookup above reads only the constant table and can stay outside.
  std::lock_guard<std::mutex> guard(lock);
  // A reference into the map: a first request inserts null, and the assignment below fills that
  // same slot.
  NSDictionary*& attrs = (*made)[b->name];
  if (!attrs) {
    NSMutableDictionary* all = NSMutableDictionary::dictionary();
    all->addEntriesFromDictionary(b->parameters());
    all->setObject_forKey(NSString::stringWithUTF8String(b->name), kCIAttributeFilterName);
    // Skips the two letters CI, so "CIBloom" is shown as "Bloom". Names in the table must
    // therefore start with that prefix.
    all->setObject_forKey(NSString::stringWithUTF8String(b->name + 2), kCIAttributeFilterDisplayName);
    // The copy is owned, unlike the autoreleased dictionary it is made from, and the cache keeps
    // that ownership for good. Callers get a borrowed pointer.
    attrs = static_cast<NSDictionary*>(all->copy());
  }
  return attrs;
}

}  // namespace CI
