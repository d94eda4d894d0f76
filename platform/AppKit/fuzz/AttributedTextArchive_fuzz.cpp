// libFuzzer target for archived rich text (a title design's text comes back from the user defaults this
// way): the input is a keyed archive read as an attributed string with its fonts, colours and paragraph
// styles. Whatever comes out must cover its characters with runs exactly; it is then put into a text view's
// storage and drawn, as the title design and the title band do.
#include <AppKit/AppKit.h>

#include <cstdlib>
#include <vector>

namespace {

void Check(NSAttributedString* text) {
  const NSUInteger length = text->length();
  NSUInteger covered = 0;
  while (covered < length) {
    NSRange run{};
    NSDictionary* attributes = text->attributesAtIndex_effectiveRange(covered, &run);
    if (!attributes || run.location != covered || run.length == 0 || run.length > length - covered) std::abort();
    for (id key : *attributes)
      if (!dynamic_cast<NSString*>(key)) std::abort();
    // Any allowed value may stand under any name (the drawing passes over what is not its kind); a font
    // that came out has a size.
    if (auto* font = dynamic_cast<NSFont*>(attributes->objectForKey(NSFontAttributeName)))
      if (!(font->pointSize() > 0)) std::abort();
    covered = NSMaxRange(run);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NS::AutoreleasePool pool;
  NSData* data = NSData::dataWithBytes_length(bytes, size);
  NSAttributedString* text = nullptr;
  try {
    NS::Ref<NSKeyedUnarchiver> reader =
        NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(data));
    text = dynamic_cast<NSAttributedString*>(reader->decodeObjectOfClasses_forKey({NSAttributedString::class_()}, "root"_ns));
  } catch (const NS::Exception&) {
    return 0;
  }
  if (!text) return 0;
  Check(text);
  // Large fonts make drawing slow, not wrong: keep each run short.
  if (text->length() > 64) return 0;
  NS::Ref<NSTextView> view =
      NS::Ref<NSTextView>::Adopt(static_cast<NSTextView*>(NSTextView::alloc()->initWithFrame(NSMakeRect(0, 0, 160, 60))));
  view->textStorage()->appendAttributedString(text);
  Check(view->textStorage());
  std::vector<uint8_t> pixels(160 * 60 * 4);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(pixels.data(), 160, 60, 8, 640, space, kCGImageAlphaPremultipliedFirst);
  NS::Ref<NSGraphicsContext> saved = NSGraphicsContext::currentContext();
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(context, NO));
  NSAttributedString_NSStringDrawing::drawInRect(view->textStorage(), NSMakeRect(0, 0, 160, 60));
  NSGraphicsContext::setCurrentContext(saved);
  CGContextRelease(context);
  CGColorSpaceRelease(space);
  return 0;
}
