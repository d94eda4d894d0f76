// Outputs on the shared camera: their two buffers are the two slots of the shared camera file, so
// committing a frame publishes it to every process that reads the camera.
//
// QCamOutputCam writes into the slot that readers are not reading and names the published slot for
// reading; QCamOutFinal, the master output, writes into the slot it will publish next, and after
// each commit turns to the other slot (unless fast buffering keeps it on the published one), so its
// own readers see the frame committed before.
//
// A slot whose lock another process keeps (one that died holding it) must not stop the writer: the
// wait is bounded, the frame is skipped, the output turns to the other slot, and later frames only
// try the kept slot once without waiting, until it comes free. This is reported once.
#pragma once

#include "LumivexSharedCamera.h"
#include "QCamOutputBase.h"

class QCamOutput : public QCamOutputBase {
public:
  // Publishes the buffer without turning to the other slot.
  virtual bool SetCurrentReadBuffer(const Q_2vuy_buffer& in_data) = 0;
};

class QCamOutputCam : public QCamOutput {
public:
  // Links the component into the user's QuickTime folder when no copy is installed, loads it (the
  // shared camera file is made when there is none) and allows every camera connection.
  explicit QCamOutputCam(shared_vdig_bundle& component = LumivexSharedCamera());
  ~QCamOutputCam() override;

  bool IsSharedCameraOutput() override;
  bool IsMixedBuffer() override;
  // Fetches both slots; true only when both were obtained.
  bool GetOutputFormat(Q_2vuy_format& out_format) override;
  // The slot `m_current_shared_world` names; false while either slot is missing.
  bool GetReadBuffer(Q_2vuy_buffer& out_data) override;
  // The other slot.
  bool GetWriteBuffer(Q_2vuy_buffer& out_data) override;
  // Publishes the buffer and, on success, turns to the other slot.
  bool SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify) override;
  // The component is loaded.
  bool IsOutputAvailable() override;
  bool TryLockFrameBuffer(const Q_2vuy_buffer& in_data) override;
  // Waits (with a bound) for the slot's lock; on failure the output turns to the other slot.
  bool LockFrameBuffer(const Q_2vuy_buffer& in_data) override;
  // Releases only a lock this output took.
  bool UnLockFrameBuffer(const Q_2vuy_buffer& in_data) override;
  bool CanTextureBufferInPlace() override;
  bool SetCurrentReadBuffer(const Q_2vuy_buffer& in_data) override;
  virtual bool SetMixedBuffer(bool mixed);

protected:
  // The slot of a buffer by its pixel address: 0, 1, or -1.
  int SlotOfBuffer(const Q_2vuy_buffer& in_data) const;
  bool GetSharedBuffer(int slot, Q_2vuy_buffer& out_data) const;
  // Named as the reports quote them.
  bool LUMIVEX_SetCurrentReadBuffer(void* frame);
  bool LUMIVEX_InstallLocalLibraryQuickTime(int install);

  shared_vdig_bundle& mComponent;
  bool mMixedBuffer = false;
  int m_current_shared_world = 0;
  char* mSharedBuffer0 = nullptr;
  UInt32 mSharedBuffer0Size = 0;
  char* mSharedBuffer1 = nullptr;
  UInt32 mSharedBuffer1Size = 0;
  bool mHoldsLock[2] = {false, false};      // this output took the slot's lock
  bool mKeptElsewhere[2] = {false, false};  // the last wait for the slot ran out
  bool mReportedKeptSlot = false;
};

// The master output: one per application.
class QCamOutFinal : public QCamOutputCam {
public:
  // Set by the mixer from its fast-buffering check box: commits stay on the published slot.
  static bool sFastBufferingMode;

  using QCamOutputCam::QCamOutputCam;

  // The same slot as GetReadBuffer.
  bool GetWriteBuffer(Q_2vuy_buffer& out_data) override;
  bool SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify) override;
};
