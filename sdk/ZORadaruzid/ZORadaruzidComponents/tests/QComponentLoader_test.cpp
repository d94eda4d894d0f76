/*
 * Tests the loader against real component bundles that are written into the application's
 * resources and plug-ins folders and removed again. The bundles link to one test executable, whose
 * entry points tell which of them opened an instance. After a registration the tests count the
 * components of a subtype, open them and compare the captured error reports. Registrations aren't
 * undone between cases, so the cases use subtypes of their own to keep the counts apart.
 */
#include <ZORadaruzidComponents/QComponentLoader.h>

#include <QuickTime/ComponentRegistry.h>
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr OSType kType = 'vdig';

// Packs the characters with the first one highest, so "vdig" gives 0x76646967, the same as the
// literal 'vdig'. The step through UInt8 keeps a negative char from filling the upper bits.
OSType Code(const std::string& text) {
  OSType code = 0;
  for (const char c : text) code = (code << 8) | OSType(UInt8(c));
  return code;
}

// One component as the information dictionary lists it.
struct Listed {
  // The order of the fields matters: the cases fill them by position, so {"two2",
  // "LoaderTestOpenSecond"} sets the subtype and the entry and leaves the rest at their defaults.
  std::string subtype;
  std::string entry = "LoaderTestOpenFirst";
  std::string type = "vdig";
  std::string name = "Loader test";
};

// A component file laid out at test time around the test component's executable; removed again.
class ComponentFile {
public:
  ComponentFile(const fs::path& folder, const std::string& fileName, const std::vector<Listed>& components,
                const std::string& packageType = "thng")
      : mPath(folder / fileName) {
    // The executable is named after the file without its extension: "Twice.component" holds
    // "Twice", both as the link's name and as CFBundleExecutable in the property list.
    const std::string executable = fs::path(fileName).stem().string();
    fs::create_directories(mPath / "Contents" / "MacOS");
    fs::create_symlink(TEST_COMPONENT_EXECUTABLE, mPath / "Contents" / "MacOS" / executable);
    std::ofstream plist(mPath / "Contents" / "Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << "<key>CFBundleExecutable</key><string>" << executable << "</string>\n"
          << "<key>CFBundlePackageType</key><string>" << packageType << "</string>\n"
          << "<key>QuickTimeComponents</key>\n<array>\n";
    for (const Listed& c : components)
      plist << "<dict><key>type</key><string>" << c.type << "</string><key>subtype</key><string>" << c.subtype
            << "</string><key>manufacturer</key><string>Lmvx</string><key>name</key><string>" << c.name
            << "</string><key>entry</key><string>" << c.entry << "</string></dict>\n";
    plist << "</array>\n</dict>\n</plist>\n";
  }
  // The error_code form is used so that a failed removal doesn't throw from the destructor.
  // Removing the tree deletes the link to the executable, not the executable itself.
  ~ComponentFile() {
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
  }
  const fs::path& path() const { return mPath; }

private:
  fs::path mPath;
};

fs::path Resources() { return QComponentLoader::wrapperBundle()->resourcePath()->UTF8String(); }
fs::path PlugIns() { return Resources() / "PlugIns"; }

// Zero in the manufacturer, flags and mask matches any component, so only type and subtype decide
// the count.
long Registered(const std::string& subtype) {
  ComponentDescription looking{kType, Code(subtype), 0, 0, 0};
  return CountComponents(&looking);
}

// Which entry made the instance: asked of the test component's own code.
int Which(ComponentInstance instance) {
  // RTLD_NOLOAD gives a handle only when the executable is already in the process, so this never
  // loads it by itself. Without a handle or the symbol the answer is -1, which no test expects.
  void* handle = ::dlopen(TEST_COMPONENT_EXECUTABLE, RTLD_NOW | RTLD_NOLOAD);
  auto which = handle ? reinterpret_cast<int (*)(ComponentInstanceRecord*)>(::dlsym(handle, "LoaderTestWhich")) : nullptr;
  // This gives back only the reference taken above. The function stays callable because the open
  // instance still needs the library, so ask while the instance is open.
  if (handle) ::dlclose(handle);
  return which ? which(instance) : -1;
}

NSString* Text(const fs::path& path) { return NSString::stringWithUTF8String(path.c_str()); }

TEST(ComponentLoader, FindsAComponentInTheResourcesBeforeThePlugIns) {
  NS::AutoreleasePool pool;
  fs::create_directories(PlugIns());
  const struct {
    const char* name;
    const char* inResources;  // subtype of the copy in the resources, or none
    const char* inPlugIns;
    const char* registered;   // the subtype registered, or none
  } cases[] = {
      {"in both", "rsr1", "plg1", "rsr1"},
      {"in the plug-ins only", nullptr, "plg2", "plg2"},
      {"in the resources only", "rsr3", nullptr, "rsr3"},
      {"in neither", nullptr, nullptr, nullptr},
  };
  int n = 0;
  // A fresh file name for each case keeps a copy from one case out of the search of the next.
  for (const auto& c : cases) {
    const std::string file = "Loader" + std::to_string(++n) + ".component";
    std::vector<std::unique_ptr<ComponentFile>> files;
    if (c.inResources) files.push_back(std::make_unique<ComponentFile>(Resources(), file, std::vector<Listed>{{c.inResources}}));
    if (c.inPlugIns) files.push_back(std::make_unique<ComponentFile>(PlugIns(), file, std::vector<Listed>{{c.inPlugIns}}));

    NSString* found = QComponentLoader::wrapperComponentPathName(Text(file));
    // An empty path stands for nil on both sides of the comparison, as in the last case.
    const fs::path expected = c.inResources ? Resources() / file : c.inPlugIns ? PlugIns() / file : fs::path();
    EXPECT_EQ(found ? fs::path(found->UTF8String()) : fs::path(), expected) << c.name;

    Testing::ReportCapture reports;
    EXPECT_EQ(QComponentLoader::registerComponentName(Text(file)), c.registered != nullptr) << c.name;
    // Holds for the case in neither folder too: a component that isn't there is no error to
    // report.
    EXPECT_EQ(reports.Count(), 0u) << c.name;
    for (const char* copy : {c.inResources, c.inPlugIns}) {
      if (!copy) continue;
      // The copy that was passed over must stay unregistered: for "in both", rsr1 counts 1 and
      // plg1 counts 0.
      const bool chosen = c.registered && std::string(c.registered) == copy;
      EXPECT_EQ(Registered(copy), chosen ? 1 : 0) << c.name << " " << copy;
    }
    if (!c.registered) continue;

    // The registered component opens through its entry point.
    ComponentInstance instance = OpenDefaultComponent(kType, Code(c.registered));
    ASSERT_NE(instance, nullptr) << c.name;
    EXPECT_EQ(Which(instance), 1) << c.name;
    ComponentDescription description{};
    Handle name = NewHandle(0);
    EXPECT_EQ(GetComponentInfo(GetComponentIdentifier(instance), &description, name, nullptr, nullptr), noErr);
    EXPECT_EQ(description.componentManufacturer, Code("Lmvx"));
    // The name comes back as a Pascal string: its first byte is the length, 11 here, and the text
    // follows. UInt8 keeps a length above 127 from turning negative.
    EXPECT_EQ(std::string(*name + 1, size_t(UInt8((*name)[0]))), "Loader test");
    DisposeHandle(name);
    EXPECT_EQ(CloseComponent(instance), noErr);
  }
}

TEST(ComponentLoader, AFileWithTwoComponentsRegistersBothOnceHoweverOftenItIsRegistered) {
  NS::AutoreleasePool pool;
  const ComponentFile file(Resources(), "Twice.component", {{"two1"}, {"two2", "LoaderTestOpenSecond"}});
  // The second round must succeed as well, yet the counts below stay at 1.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(QComponentLoader::registerComponentName("Twice.component"_ns)) << i;
  EXPECT_EQ(Registered("two1"), 1);
  EXPECT_EQ(Registered("two2"), 1);
  // Each subtype must open through its own entry, which shows that the two components of one file
  // aren't mixed up.
  for (const auto& [subtype, which] : {std::pair{"two1", 1}, std::pair{"two2", 2}}) {
    ComponentInstance instance = OpenDefaultComponent(kType, Code(subtype));
    ASSERT_NE(instance, nullptr) << subtype;
    EXPECT_EQ(Which(instance), which) << subtype;
    CloseComponent(instance);
  }
}

TEST(ComponentLoader, FilesTheComponentManagerRefusesAreReportedAndRegisterNothing) {
  NS::AutoreleasePool pool;
  // Both texts are the checked calls exactly as registerComponentPathName spells them, and they
  // tell which of its two steps failed.
  const char* const kRefTrouble = " code : FSRef_ConstructFromPath(componentFileRef,componentFilePath,&isDirectoryUnused)";
  const char* const kRefused = " code : RegisterComponentFileRef(&componentFileRef,componentIsGlobal)";
  const fs::path plainFile = Resources() / "Plain.component";
  std::ofstream(plainFile) << "not a bundle";
  const struct {
    const char* name;
    std::vector<Listed> components;
    // Also picks what stands at the path: null leaves nothing there, "" uses the plain file, and
    // any other value makes a bundle of that package type.
    const char* packageType;
    const char* report;
  } cases[] = {
      {"no such file", {}, nullptr, kRefTrouble},
      {"a plain file", {}, "", kRefused},
      {"not a component bundle", {{"bad1"}}, "BNDL", kRefused},
      {"no components listed", {}, "thng", kRefused},
      {"a type that is not four characters", {{"bad2", "LoaderTestOpenFirst", "vdi"}}, "thng", kRefused},
      {"an entry the executable lacks", {{"bad3"}, {"bad4", "LoaderTestOpenNone"}}, "thng", kRefused},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = "Refused" + std::to_string(++n) + ".component";
    std::unique_ptr<ComponentFile> bundle;
    fs::path path = Resources() / file;
    if (c.packageType && *c.packageType) bundle = std::make_unique<ComponentFile>(Resources(), file, c.components, c.packageType);
    else if (c.packageType) path = plainFile;
    Testing::ReportCapture reports;
    EXPECT_FALSE(QComponentLoader::registerComponentPathName(Text(path))) << c.name;
    // Exactly one report: a failed FSRef must end the call before the registration could add a
    // second.
    EXPECT_EQ(reports.Containing(c.report), 1u) << c.name;
    // One bad entry refuses the whole file: bad3 is sound by itself, but must count 0 because bad4
    // names a missing function.
    for (const Listed& l : c.components) EXPECT_EQ(Registered(l.subtype), 0) << c.name << " " << l.subtype;
  }
  fs::remove(plainFile);

  // No path is a quiet NO; registering for other processes is not offered.
  Testing::ReportCapture reports;
  EXPECT_FALSE(QComponentLoader::registerComponentPathName(nil));
  EXPECT_EQ(reports.Count(), 0u);
  // The bundle is a valid one, so the refusal below comes from the global flag of 1 and not from
  // the file.
  const ComponentFile global(Resources(), "Global.component", {{"glb1"}});
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(global.path().c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(RegisterComponentFileRef(&ref, 1), paramErr);
  EXPECT_EQ(RegisterComponentFileRef(nullptr, 0), paramErr);
  EXPECT_EQ(Registered("glb1"), 0);
}

}  // namespace
