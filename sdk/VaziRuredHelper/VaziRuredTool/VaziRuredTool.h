// VaziRuredTool: the install locations of the plug-ins and the path helpers shared by the application's
// install module and the install helper tool.
#pragma once

#include <Foundation/Foundation.h>

bool import_VaziRuredTool();

extern NSString* const kVaziRuredTool_Location_LibraryQuickTime;                // "Library.QuickTime"
extern NSString* const kVaziRuredTool_Location_LibraryCoreMediaIOPlugInsDAL;    // "Library.CoreMediaIO"
extern NSString* const kVaziRuredTool_Location_LibraryGraphicsImageUnits;       // "Library.CoreImage"
extern NSString* const kVaziRuredTool_Location_LibraryGraphicsQuartzComposer;   // "Library.QuartzComposer"
extern NSString* const kVaziRuredTool_Location_LibraryQuartzCompositions;       // "Library.Compositions"
extern NSString* const kVaziRuredTool_Location_SystemLibraryKEXT;               // "System.Library.KEXT"
extern NSString* const kVaziRuredTool_Command_Install;                          // "install"
extern NSString* const kVaziRuredTool_Command_Delete;                           // "delete"

extern NSString* const kLibraryQuickTimeSubFolder;
extern NSString* const kLibraryCoreMediaIOSubFolder;
extern NSString* const kLibraryGraphicsImageUnitsSubFolder;
extern NSString* const kLibraryGraphicsQCSubFolder;
extern NSString* const kLibraryCompositionsSubFolder;
extern NSString* const kLibraryExtensionsSubFolder;
extern NSString* const NSBundleContentsFolderDoNotLocalize;  // "Contents"
extern NSString* const NSBundleHelpersFolderDoNotLocalize;   // "Helpers"

typedef NSUInteger NSSearchPathDirectory;
typedef NSUInteger NSSearchPathDomainMask;
enum : NSUInteger { NSLibraryDirectory = 5 };
enum : NSUInteger { NSUserDomainMask = 1, NSLocalDomainMask = 2, NSNetworkDomainMask = 4, NSSystemDomainMask = 8 };

class VaziRuredTool : public NSObject {
  NS_DECLARE_CLASS(VaziRuredTool, NSObject)

public:
  // The bundle holding this class (NSBundle::bundleForClass): the application, or the helper itself.
  static NSBundle* payloadBundle();
  static NSString* bundleValidPathThatExistsOrNil(NSString* path);
  static NSString* mainBundlePayloadPathForResourceName(NSString* name);
  static NSString* mainBundlePayloadPathForPlugInName(NSString* name);
  static NSString* mainBundlePayloadPathForHelperName(NSString* name);
  // NSLibraryDirectory only: the domain's Library folder as the Folder Manager maps it (it need not exist).
  static NSString* pathForDirectory_searchDomain(NSSearchPathDirectory directory, NSSearchPathDomainMask domain);
  static NSString* libraryFolderInDomain_folderPath(NSSearchPathDomainMask domain, NSString* folderPath);
  static NSString* usersLibraryFolderWithSubDirectoryPathName(NSString* path);
  static NSString* slashLibraryFolderWithSubDirectoryPathName(NSString* path);
  static NSString* systemLibraryFolderWithSubDirectoryPathName(NSString* path);
  static NSString* locationPathWithLocationName(NSString* locationName);
  // The domain and the folder below its Library root of a location key; false for a key outside the table.
  static bool locationFolderWithLocationName(NSString* locationName, NSSearchPathDomainMask* domain,
                                             NSString** folder);
  static NSString* destinationWithLocationName_sourcePath(NSString* locationName, NSString* sourcePath);

  // The same lookups in a bundle given by path (the install helper checks the application that holds it).
  static NSString* payloadPathInBundle_forResourceName(NSString* bundlePath, NSString* name);
  static NSString* payloadPathInBundle_forPlugInName(NSString* bundlePath, NSString* name);
  static NSString* payloadPathInBundle_forHelperName(NSString* bundlePath, NSString* name);
  // Resources, then built-in plug-ins, then Contents/Helpers; nil when none exists.
  static NSString* payloadPathInBundle_forPayloadName(NSString* bundlePath, NSString* name);
};
