/*
 * Counts the frame before calling the mixer, so a mixer reading FramesCommitted during the
 * callback sees it included.
 */
#include "QCamOutController.h"

QCamOutController::QCamOutController(Mixer* controller, int camera)
    : _controller(controller), _camera(camera), _previousCamera(camera) {}

bool QCamOutController::SetReadBuffer(const Q_2vuy_buffer&, bool notify) {
  NoteFrameCommitted();
  if (notify && _controller) _controller->mixCameraUpdated(_camera);
  return true;
}
