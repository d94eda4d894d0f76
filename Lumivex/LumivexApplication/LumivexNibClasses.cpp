/*
 * Gathers the import functions of the modules whose classes the application's nibs use into one
 * call, then runs two set-up steps that follow them. The work happens on the first call, and later
 * calls get the stored result.
 */
#include "LumivexNibClasses.h"

#include <CameraUI/QCamReflecterView.h>
#include <CocoaX/CocoaFoundation/UPersistentObjectsController.h>
#include <CocoaX/CocoaGraphics/NSUIMaskImageViewController.h>
#include <CocoaX/UICocoaControls/NSUIMovieSlider.h>
#include <CocoaX/UICocoaControls/NSUIScrubControl.h>
#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexCocoaUI/LumiTitleDesign.h>
#include <LumivexCocoaUI/LumivexButtons.h>
#include <LumivexCocoaUI/LumivexControls.h>
#include <LumivexCocoaUI/LumivexOutView.h>
#include <LumivexCocoaUI/LumivexWindow.h>
#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/NUColorWellWithTransparency.h>
#include <LumivexCocoaUI/UILocalLanguageController.h>
#include <LumivexCocoaUI/UILocalizationEditor.h>
#include <LumivexMIDI/LumivexMIDIController.h>
#include <LumivexMixer/AppController.h>
#include <UCoreMIDI/UFMIDIInputController.h>
#include <VaziRuredHelper/LumivexPlugInsNibbler.h>

bool import_LumivexNibClasses() {
  // The static's initializer runs once, even when several threads make the first call together, so
  // a false result is kept and not tried again.
  static const bool imported = [] {
    // The chain stops at the first import that returns false: if import_LumiTitleDesign() fails,
    // import_NUColorWellWithTransparency() and those after it are not called.
    const bool linked = import_AppController() && import_LumiReflecterView() && import_LumiTitleDesign() &&
                        import_NUColorWellWithTransparency() && import_QCamReflecterView() &&
                        import_MixMonitorPanel() && import_LumivexOutView() && import_LumivexWindow() &&
                        import_UPersistentObjectsController() && import_UFMIDIInputController() &&
                        import_LumivexMIDIController() && import_UILocalizationEditor() &&
                        import_LumivexPlugInsNibbler() && import_LumivexButtons() && import_LumivexControls() &&
                        import_NSUIMovieSlider() && import_NSUIScrubControl() &&
                        import_NSUIMaskImageViewController() && import_UILocalLanguageController();
    // The language table is made at load time, once the code's defaults are registered (it copies them).
    UILocalLanguageController::language();
    // Both set-up calls run whatever linked holds; the result reports the imports alone.
    UILocalizationBookmarksControllerInitialize();
    return linked;
  }();
  return imported;
}
