/*
 * Checks how components are found, described, opened and closed, and that calls reject instances
 * of the wrong kind. Lookups go from a description to a component, and from an opened instance
 * back to the same component. Closed instances are deliberately used again, so the tests rely on
 * instances being validated before they are followed.
 */
#include <QuickTime/QuickTime.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The first byte is the length. It goes through UInt8 because a signed char would turn lengths
// above 127 negative.
std::string PascalText(Handle h) { return std::string(*h + 1, size_t(UInt8((*h)[0]))); }

TEST(ComponentManager, FindsTheBuiltInComponentsByTypeAndSubtype) {
  // The zero subtype acts as a wildcard here, so all five importers listed below are counted.
  ComponentDescription importers{GraphicsImporterComponentType, 0, 0, 0, 0};
  EXPECT_EQ(CountComponents(&importers), 5);
  struct Case {
    OSType type, subtype;
    const char* name;
  };
  const Case cases[] = {
      {'grip', 'PNGf', "PNG Image Importer"},   {'grip', 'JPEG', "JPEG Image Importer"},
      {'grip', 'TIFF', "TIFF Image Importer"},  {'grip', 'GIFf', "GIF Image Importer"},
      {'grip', 'BMPf', "BMP Image Importer"},   {'barg', 0, "Sequence Grabber"},
  };
  for (const Case& c : cases) {
    ComponentDescription looking{c.type, c.subtype, 0, 0, 0};
    Component component = FindNextComponent(nullptr, &looking);
    ASSERT_NE(component, nullptr) << c.name;
    ComponentDescription found{};
    Handle name = NewHandle(0);
    ASSERT_EQ(GetComponentInfo(component, &found, name, nullptr, nullptr), noErr);
    EXPECT_EQ(PascalText(name), c.name);
    EXPECT_EQ(found.componentType, c.type);
    DisposeHandle(name);

    // An instance stands for its component.
    ComponentInstance instance = OpenDefaultComponent(c.type, c.subtype);
    ASSERT_NE(instance, nullptr) << c.name;
    EXPECT_EQ(GetComponentIdentifier(instance), component);
    ComponentDescription ofInstance{};
    ASSERT_EQ(GetComponentInfo(reinterpret_cast<Component>(instance), &ofInstance, nullptr, nullptr, nullptr), noErr);
    // Compared with the found description and not with c.subtype, which is 0, a wildcard, for the
    // grabber.
    EXPECT_EQ(ofInstance.componentSubType, found.componentSubType);
    EXPECT_EQ(CloseComponent(instance), noErr);
    EXPECT_EQ(CloseComponent(instance), invalidComponentID) << "closed once only";
  }

  EXPECT_EQ(OpenDefaultComponent('grip', 'XBMf'), nullptr);
  EXPECT_EQ(OpenDefaultComponent('zzzz', 0), nullptr);
  // The last two fields are the flags and their mask; the mask makes the flag bit count in the
  // match.
  ComponentDescription flagged{'grip', 0, 0, 1, 1};  // a flag no importer has
  EXPECT_EQ(FindNextComponent(nullptr, &flagged), nullptr);
  EXPECT_EQ(GetComponentInfo(nullptr, nullptr, nullptr, nullptr, nullptr), invalidComponentID);
}

TEST(ComponentManager, CallsRefuseInstancesOfAnotherKind) {
  ComponentInstance grabber = OpenDefaultComponent(SeqGrabComponentType, 0);
  ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, kQTFileTypePNG);
  ASSERT_TRUE(grabber && importer);
  EXPECT_EQ(SGInitialize(importer), badComponentInstance);
  EXPECT_EQ(GraphicsImportDraw(grabber), badComponentInstance);
  // A grabber is a valid instance but not a channel, hence an error of its own.
  EXPECT_EQ(SGSetChannelUsage(grabber, seqGrabRecord), badSGChannel);
  CloseComponent(importer);
  EXPECT_EQ(GraphicsImportDraw(importer), badComponentInstance) << "a closed instance is not followed";
  CloseComponent(grabber);
  EXPECT_EQ(SGIdle(grabber), badComponentInstance);
}

}  // namespace
