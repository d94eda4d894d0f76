// QComponentLoader: registers QuickTime components that ship inside the application bundle with the
// Component Manager, for this process only, so that the sequence grabber offers them without their
// being installed anywhere. Class operations only.
#pragma once

#include <Foundation/Foundation.h>

bool import_QComponentLoader();

class QComponentLoader : public NSObject {
  NS_DECLARE_CLASS(QComponentLoader, NSObject)

public:
  // The bundle that holds this class: the application's. Raises when there is none.
  static NSBundle* wrapperBundle();
  // The bundle's resources folder + "/" + name when that exists, else its built-in plug-ins folder +
  // "/" + name when that exists, else nil.
  static NSString* wrapperComponentPathName(NSString* componentName);
  // registerComponentPathName: of wrapperComponentPathName:; a component in neither folder gives NO
  // quietly.
  static BOOL registerComponentName(NSString* componentName);
  // YES when the component file at the path was registered; failures are reported.
  static BOOL registerComponentPathName(NSString* componentFilePath);
};
