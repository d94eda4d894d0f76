#include "LumivexNibClasses.h"

#include <CameraUI/QCamReflecterView.h>
#include <CocoaX/CocoaFoundation/UPersistentObjectsController.h>
#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexCocoaUI/LumiTitleDesign.h>
#include <LumivexCocoaUI/LumivexOutView.h>
#include <LumivexCocoaUI/LumivexWindow.h>
#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/NUColorWellWithTransparency.h>
#include <LumivexCocoaUI/UILocalizationEditor.h>
#include <LumivexMIDI/LumivexMIDIController.h>
#include <LumivexMixer/AppController.h>
#include <UCoreMIDI/UFMIDIInputController.h>
#include <VaziRuredHelper/LumivexPlugInsNibbler.h>

bool import_LumivexNibClasses() {
  static const bool imported = [] {
    const bool linked = import_AppController() && import_LumiReflecterView() && import_LumiTitleDesign() &&
                        import_NUColorWellWithTransparency() && import_QCamReflecterView() &&
                        import_MixMonitorPanel() && import_LumivexOutView() && import_LumivexWindow() &&
                        import_UPersistentObjectsController() && import_UFMIDIInputController() &&
                        import_LumivexMIDIController() && import_UILocalizationEditor() &&
                        import_LumivexPlugInsNibbler();
    UILocalizationBookmarksControllerInitialize();
    return linked;
  }();
  return imported;
}
