// QCamPlayController: the control panel of one camera source: its image controls, the pop-up of available
// sources, the camera device menu, play and pause, and the loop check box (kept in the user default
// "_loopedButton"). It opens files as sources, by their suffix. Main thread only.
#pragma once

#include "NSUICamImageControls.h"

#include <Foundation/Foundation.h>

#include <functional>

bool import_QCamPlayController();

extern const char* const kQCamPlayControllerLoopedKey;  // "_loopedButton"

class CamAvailablePopupButton;
struct QCamDocumentKind;
class NSUICamMenuController;

class QCamPlayController : public NSUICamImageControls {
  NS_DECLARE_CLASS(QCamPlayController, NSUICamImageControls)

public:
  // 1 while playing (the selected button is not pause), else 0.
  SInt32 playStateButton() const;
  void setStateButton_(id button);
  void playPauseButtonChanged_(id sender);
  void loopControlChanged_(id sender);
  void showLoopButton_(BOOL flag);

  static BOOL isPDFFile_(NSString* path);
  static BOOL isMovieFile_(NSString* path);
  // Opens the file as a movie, a PDF page or a raster image; NO when it could not be shown, which leaves
  // the source as it was and is reported (QCamDocumentFiles.h).
  BOOL openFile_(NSString* path);
  BOOL openMovieFile_(NSString* path);
  BOOL openVectorFile_(NSString* path);
  BOOL openRasterFile_(NSString* path);

  void selectSourceByName_(NSMenuItem* item);
  void selectAvailable_(id sender);
  void reflectAvailablePopupState();
  void cameraOpened();
  void cameraDeviceMenuChanged_(id sender);
  void cameraDeviceInputChanged_(id sender);

  void setCamera(QCamReflecter* camera) override;
  void awakeFromNib() override;
  void loadPreferences() override;
  void savePreferences() override;

  // Outlets (not retained: the view holds its controls).
  NSUICamMenuController* _cameraMenuController = nullptr;
  CamAvailablePopupButton* mAvailablePopupButton = nullptr;
  NSButton* _playButton = nullptr;
  NSButton* _pauseButton = nullptr;
  NSButton* _loopedButton = nullptr;
  NSButton* _playState = nullptr;

private:
  BOOL openDocument(NSString* path, const QCamDocumentKind& kind,
                    const std::function<bool(QCamReflecter&, CFURLRef)>& open);
};
