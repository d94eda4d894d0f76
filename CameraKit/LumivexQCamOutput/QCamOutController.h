// The private buffer of one mixer camera: a committed frame that asks for it tells the mixer at
// once (the mixer takes it at its next mix phase).
#pragma once

#include "QCamOutputBase.h"

class QCamOutController : public QCamOutputBuffer {
public:
  // What the mixer answers to its camera outputs.
  class Mixer {
  public:
    virtual ~Mixer() = default;
    // `camera`: 0 camera A, 1 camera B.
    virtual void mixCameraUpdated(int camera) = 0;
  };

  // `controller` is not retained; it outlives the output.
  QCamOutController(Mixer* controller, int camera);

  // With `notify`, tells the mixer of this camera; true.
  bool SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify) override;

  int GetCamera() const { return _camera; }

protected:
  Mixer* _controller;
  int _camera;
  int _previousCamera;
};
