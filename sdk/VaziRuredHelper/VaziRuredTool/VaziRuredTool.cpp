/*
 * Turns location keys and payload names into file system paths. A location key is looked up in a
 * fixed table that yields a domain and a subfolder, and the domain's Library root is put in front
 * of that subfolder. A payload name is joined to a folder of a bundle and returned when something
 * exists there. Most lookups answer nil when a step finds nothing, and the join and existence
 * helpers pass nil along, so calls can be nested without a check between them. Nothing is cached,
 * so each call sees the current environment and disk.
 */
#include "VaziRuredTool.h"

#include <CarbonCore/Files.h>
#include <CarbonCore/Folders.h>

#include <unistd.h>

#include <cstdlib>

bool import_VaziRuredTool() { return VaziRuredTool::class_() != nullptr; }

// The install helper receives the location and command strings as program arguments and matches
// them by text. The application and the tool must therefore agree on these values.
NSString* const kVaziRuredTool_Location_LibraryQuickTime = "Library.QuickTime"_ns;
NSString* const kVaziRuredTool_Location_LibraryCoreMediaIOPlugInsDAL = "Library.CoreMediaIO"_ns;
NSString* const kVaziRuredTool_Location_LibraryGraphicsImageUnits = "Library.CoreImage"_ns;
NSString* const kVaziRuredTool_Location_LibraryGraphicsQuartzComposer = "Library.QuartzComposer"_ns;
NSString* const kVaziRuredTool_Location_LibraryQuartzCompositions = "Library.Compositions"_ns;
NSString* const kVaziRuredTool_Location_SystemLibraryKEXT = "System.Library.KEXT"_ns;
NSString* const kVaziRuredTool_Command_Install = "install"_ns;
NSString* const kVaziRuredTool_Command_Delete = "delete"_ns;

NSString* const kLibraryQuickTimeSubFolder = "QuickTime"_ns;
NSString* const kLibraryCoreMediaIOSubFolder = "CoreMediaIO/Plug-Ins/DAL"_ns;
NSString* const kLibraryGraphicsImageUnitsSubFolder = "Graphics/Image Units"_ns;
NSString* const kLibraryGraphicsQCSubFolder = "Graphics/Quartz Composer Plug-Ins"_ns;
NSString* const kLibraryCompositionsSubFolder = "Compositions"_ns;
NSString* const kLibraryExtensionsSubFolder = "Extensions"_ns;
NSString* const NSBundleContentsFolderDoNotLocalize = "Contents"_ns;
NSString* const NSBundleHelpersFolderDoNotLocalize = "Helpers"_ns;

NS_DEFINE_CLASS(VaziRuredTool, c) {
  c.classMethod("payloadBundle", &VaziRuredTool::payloadBundle);
  c.classMethod("bundleValidPathThatExistsOrNil:", &VaziRuredTool::bundleValidPathThatExistsOrNil);
  c.classMethod("locationPathWithLocationName:", &VaziRuredTool::locationPathWithLocationName);
  c.classMethod("destinationWithLocationName:sourcePath:", &VaziRuredTool::destinationWithLocationName_sourcePath);
}

namespace {

NSString* BundleResourcesPath(NSString* bundlePath) {
  NSBundle* bundle = bundlePath ? NSBundle::bundleWithPath(bundlePath) : nil;
  return bundle ? bundle->resourcePath() : nil;
}

NSString* BundlePlugInsPath(NSString* bundlePath) {
  NSBundle* bundle = bundlePath ? NSBundle::bundleWithPath(bundlePath) : nil;
  return bundle ? bundle->builtInPlugInsPath() : nil;
}

// A nil on either side makes the whole path nil, so a bundle or root that was not found never
// turns into a path starting at "/".
NSString* Join(NSString* folder, NSString* name) {
  if (!folder || !name) return nil;
  return NSString::stringWithFormat("%@/%@"_ns, folder, name);
}

// The domain's Library folder: the Folder Manager's root for it, moved by its setting.
NSString* LibraryRoot(FSVolumeRefNum domain) {
  // An environment variable that is set and not empty wins over the built-in root; an empty one
  // counts as unset. A domain whose row has neither, or that has no row, falls through to the
  // Folder Manager below.
  for (const FolderDomainRoot& root : kFolderDomainRoots) {
    if (root.domain != domain) continue;
    const char* moved = std::getenv(root.environmentVariable);
    if (moved && *moved) return NSString::stringWithUTF8String(moved);
    if (root.defaultRoot) return NSString::stringWithUTF8String(root.defaultRoot);
  }
  // The user's root follows the XDG data home; the Folder Manager knows it (and makes it).
  FSRef ref;
  // kCreateFolder means that asking for this path can make the folder on disk, unlike the two
  // answers above, which are returned without a look at the disk.
  if (FSFindFolder(domain, kDomainLibraryFolderType, kCreateFolder, &ref) != noErr) return nil;
  UInt8 path[4096];
  if (FSRefMakePath(&ref, path, sizeof path) != noErr) return nil;
  return NSString::stringWithUTF8String(reinterpret_cast<const char*>(path));
}

}  // namespace

NSBundle* VaziRuredTool::payloadBundle() {
  NSBundle* bundle = NSBundle::bundleForClass(class_());
  if (!bundle) NS::Raise(NSInternalInconsistencyException, "Failed to get class bundle.");
  return bundle;
}

NSString* VaziRuredTool::bundleValidPathThatExistsOrNil(NSString* path) {
  if (!path) return nil;
  const char* text = path->fileSystemRepresentation();
  // access() follows symbolic links, so a dangling link counts as absent. F_OK tests existence
  // alone, not whether the file can be read or run. On success the caller gets back the same
  // string object it passed in.
  return text && ::access(text, F_OK) == 0 ? path : nil;
}

NSString* VaziRuredTool::mainBundlePayloadPathForResourceName(NSString* name) {
  NSString* resources = payloadBundle()->resourcePath();
  // A bundle without a resources folder raises, while a missing file inside that folder merely
  // gives nil. The plug-in lookup below draws the same line.
  if (!resources) NS::Raise(NSInternalInconsistencyException, "unable to find bundle resources folder");
  return bundleValidPathThatExistsOrNil(Join(resources, name));
}

NSString* VaziRuredTool::mainBundlePayloadPathForPlugInName(NSString* name) {
  NSString* plugIns = payloadBundle()->builtInPlugInsPath();
  if (!plugIns) NS::Raise(NSInternalInconsistencyException, "unable to find bundle plug-ins folder");
  return bundleValidPathThatExistsOrNil(Join(plugIns, name));
}

NSString* VaziRuredTool::mainBundlePayloadPathForHelperName(NSString* name) {
  // Takes the by-path route, so a missing Helpers folder gives nil here instead of raising.
  return payloadPathInBundle_forHelperName(payloadBundle()->bundlePath(), name);
}

NSString* VaziRuredTool::pathForDirectory_searchDomain(NSSearchPathDirectory directory, NSSearchPathDomainMask domain) {
  if (directory != NSLibraryDirectory) return nil;
  // The first domain of the mask, in the file manager's order.
  if (domain & NSUserDomainMask) return LibraryRoot(kUserDomain);
  // Reached when the user bit is clear. A mask of 10 (local and system) gives the local root, and
  // a mask with just the network bit gives nil.
  if (domain & NSLocalDomainMask) return LibraryRoot(kLocalDomain);
  if (domain & NSSystemDomainMask) return LibraryRoot(kSystemDomain);
  return nil;
}

NSString* VaziRuredTool::libraryFolderInDomain_folderPath(NSSearchPathDomainMask domain, NSString* folderPath) {
  return Join(pathForDirectory_searchDomain(NSLibraryDirectory, domain), folderPath);
}

NSString* VaziRuredTool::usersLibraryFolderWithSubDirectoryPathName(NSString* path) {
  return libraryFolderInDomain_folderPath(NSUserDomainMask, path);
}

NSString* VaziRuredTool::slashLibraryFolderWithSubDirectoryPathName(NSString* path) {
  return libraryFolderInDomain_folderPath(NSLocalDomainMask, path);
}

NSString* VaziRuredTool::systemLibraryFolderWithSubDirectoryPathName(NSString* path) {
  return libraryFolderInDomain_folderPath(NSSystemDomainMask, path);
}

// Returns the domain and subfolder apart because the install helper opens the Library root and the
// folder below it as separate arguments. Either output pointer may be null, and on false neither
// is written, so callers set their own defaults first. The folder handed back is one of the shared
// constants, not a new string.
bool VaziRuredTool::locationFolderWithLocationName(NSString* locationName, NSSearchPathDomainMask* domain,
                                                   NSString** folder) {
  if (!locationName) return false;
  struct Row {
    NSString* key;
    NSString* folder;
    NSSearchPathDomainMask domain;
  };
  // A new location needs its row here; without one its key is unknown to both the path lookups and
  // the install helper. Matching is on the whole key, and the extensions row is the one that uses
  // the system domain.
  const Row rows[] = {
      {kVaziRuredTool_Location_LibraryQuickTime, kLibraryQuickTimeSubFolder, NSLocalDomainMask},
      {kVaziRuredTool_Location_LibraryCoreMediaIOPlugInsDAL, kLibraryCoreMediaIOSubFolder, NSLocalDomainMask},
      {kVaziRuredTool_Location_LibraryGraphicsImageUnits, kLibraryGraphicsImageUnitsSubFolder, NSLocalDomainMask},
      {kVaziRuredTool_Location_LibraryGraphicsQuartzComposer, kLibraryGraphicsQCSubFolder, NSLocalDomainMask},
      {kVaziRuredTool_Location_LibraryQuartzCompositions, kLibraryCompositionsSubFolder, NSLocalDomainMask},
      {kVaziRuredTool_Location_SystemLibraryKEXT, kLibraryExtensionsSubFolder, NSSystemDomainMask},
  };
  for (const Row& row : rows) {
    if (!locationName->isEqualToString(row.key)) continue;
    if (domain) *domain = row.domain;
    if (folder) *folder = row.folder;
    return true;
  }
  return false;
}

NSString* VaziRuredTool::locationPathWithLocationName(NSString* locationName) {
  NSSearchPathDomainMask domain = 0;
  NSString* folder = nil;
  if (!locationFolderWithLocationName(locationName, &domain, &folder)) return nil;
  return libraryFolderInDomain_folderPath(domain, folder);
}

// Keeps just the last component of the source: "Library.CoreImage" with "/a/b/X.plugin" gives the
// local Library root followed by "/Graphics/Image Units/X.plugin". The install helper writes this
// text to its log and opens the real folder through locationFolderWithLocationName().
NSString* VaziRuredTool::destinationWithLocationName_sourcePath(NSString* locationName, NSString* sourcePath) {
  NSString* name = sourcePath ? sourcePath->lastPathComponent() : nil;
  return NSString::stringWithFormat("%@/%@"_ns, locationPathWithLocationName(locationName), name);
}

NSString* VaziRuredTool::payloadPathInBundle_forResourceName(NSString* bundlePath, NSString* name) {
  return bundleValidPathThatExistsOrNil(Join(BundleResourcesPath(bundlePath), name));
}

NSString* VaziRuredTool::payloadPathInBundle_forPlugInName(NSString* bundlePath, NSString* name) {
  return bundleValidPathThatExistsOrNil(Join(BundlePlugInsPath(bundlePath), name));
}

NSString* VaziRuredTool::payloadPathInBundle_forHelperName(NSString* bundlePath, NSString* name) {
  // Checked up front because the path is built by calling methods on bundlePath rather than
  // through Join(), which does its own nil check.
  if (!bundlePath || !name) return nil;
  NSString* helpers = bundlePath->stringByAppendingPathComponent(NSBundleContentsFolderDoNotLocalize)
                          ->stringByAppendingPathComponent(NSBundleHelpersFolderDoNotLocalize);
  return bundleValidPathThatExistsOrNil(helpers->stringByAppendingPathComponent(name));
}

NSString* VaziRuredTool::payloadPathInBundle_forPayloadName(NSString* bundlePath, NSString* name) {
  // The first hit wins, so a name present in both resources and plug-ins resolves to the one in
  // resources.
  if (NSString* path = payloadPathInBundle_forResourceName(bundlePath, name)) return path;
  if (NSString* path = payloadPathInBundle_forPlugInName(bundlePath, name)) return path;
  return payloadPathInBundle_forHelperName(bundlePath, name);
}
