/*
 * Publishes frames through the component's two slots, with m_current_shared_world choosing the
 * slot to read and the slot to write. GetOutputFormat has to fetch both slot addresses first,
 * since locking and unlocking recognise a slot by its pixel address. A successful commit flips the
 * index, except in the master output under fast buffering, and so does a failed LockFrameBuffer
 * while the component is loaded. mHoldsLock and mKeptElsewhere carry each slot's lock state from
 * one frame to the next.
 */
#include "QCamOutputCam.h"

#include <CoreX/CoreMachDebugLog.h>

namespace {

tagSHARED_CAMERA_BUFFER SlotRecord() {
  tagSHARED_CAMERA_BUFFER record{};
  record.sizeofSHARED_CAMERA_BUFFER = sizeof record;  // our build's size: the component accepts no other
  return record;
}

}  // namespace

QCamOutputCam::QCamOutputCam(shared_vdig_bundle& component) : mComponent(component) {
  VERIFY(LUMIVEX_InstallLocalLibraryQuickTime(LUMIVEX_Install));
  // Loads the component and makes the shared file; GetOutputFormat fetches the slots again.
  tagSHARED_CAMERA_BUFFER slot0 = SlotRecord(), slot1 = SlotRecord();
  mComponent.GetWriteableFrameBuffer_N(0, &slot0);
  mComponent.GetWriteableFrameBuffer_N(1, &slot1);
  tagSHARED_CAMERA_CONTROL control{sizeof(tagSHARED_CAMERA_CONTROL), 1};
  mComponent.SetCameraControl(&control);
}

QCamOutputCam::~QCamOutputCam() = default;

bool QCamOutputCam::LUMIVEX_SetCurrentReadBuffer(void* frame) { return mComponent.SetCurrentReadBuffer(frame) != 0; }

bool QCamOutputCam::LUMIVEX_InstallLocalLibraryQuickTime(int install) {
  return mComponent.InstallLocalLibraryQuickTime(install);
}

bool QCamOutputCam::IsSharedCameraOutput() { return true; }

bool QCamOutputCam::IsMixedBuffer() { return mMixedBuffer; }

bool QCamOutputCam::SetMixedBuffer(bool mixed) {
  mMixedBuffer = mixed;
  return true;
}

// Slot 1 is fetched even when slot 0 failed, and a slot that fails keeps its earlier address and
// size. out_format is written only when both succeed, so a caller must not use it after false.
bool QCamOutputCam::GetOutputFormat(Q_2vuy_format& out_format) {
  tagSHARED_CAMERA_BUFFER slot0 = SlotRecord();
  const bool fOk = mComponent.GetWriteableFrameBuffer_N(0, &slot0) != 0;
  if (fOk) {
    mSharedBuffer0 = slot0.frameBufferPtr;
    mSharedBuffer0Size = UInt32(slot0.frameBufferSizeBytes);
  }
  tagSHARED_CAMERA_BUFFER slot1 = SlotRecord();
  if (!mComponent.GetWriteableFrameBuffer_N(1, &slot1)) return false;
  mSharedBuffer1 = slot1.frameBufferPtr;
  mSharedBuffer1Size = UInt32(slot1.frameBufferSizeBytes);
  if (fOk) out_format = m_format;
  return fOk;
}

bool QCamOutputCam::GetSharedBuffer(int slot, Q_2vuy_buffer& out_data) const {
  // Both slots are required even to hand out one, because the next flip of the index would turn to
  // the other.
  if (!mSharedBuffer0 || !mSharedBuffer1) return false;
  static_cast<Q_2vuy_format&>(out_data) = m_format;
  out_data._PixelData = reinterpret_cast<UInt8*>(slot == 0 ? mSharedBuffer0 : mSharedBuffer1);
  out_data._PixelDataSize = slot == 0 ? mSharedBuffer0Size : mSharedBuffer1Size;
  return true;
}

bool QCamOutputCam::GetReadBuffer(Q_2vuy_buffer& out_data) { return GetSharedBuffer(m_current_shared_world, out_data); }

bool QCamOutputCam::GetWriteBuffer(Q_2vuy_buffer& out_data) {
  return GetSharedBuffer(1 - m_current_shared_world, out_data);
}

// With the index at 0 the writer fills slot 1; publishing it sets the index to 1, so GetReadBuffer
// now gives slot 1 and GetWriteBuffer slot 0. If publishing fails the index stays, and the next
// frame is written to the same slot again.
bool QCamOutputCam::SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify) {
  bool fOk;
  VERIFY(fOk=LUMIVEX_SetCurrentReadBuffer(in_data.PixelData()));
  if (fOk) {
    m_current_shared_world = 1 - m_current_shared_world;
    NoteFrameCommitted();
  }
  return fOk;
}

bool QCamOutputCam::SetCurrentReadBuffer(const Q_2vuy_buffer& in_data) {
  if (!LUMIVEX_SetCurrentReadBuffer(in_data.PixelData())) return false;
  NoteFrameCommitted();
  return true;
}

bool QCamOutputCam::IsOutputAvailable() { return mComponent.IsInstalledAndLoaded(); }

bool QCamOutputCam::CanTextureBufferInPlace() { return false; }

int QCamOutputCam::SlotOfBuffer(const Q_2vuy_buffer& in_data) const {
  const char* frame = reinterpret_cast<const char*>(in_data.PixelData());
  // Tested first because a slot not yet fetched is null too, and a null frame would match it.
  if (!frame) return -1;
  if (frame == mSharedBuffer0) return 0;
  if (frame == mSharedBuffer1) return 1;
  return -1;
}

bool QCamOutputCam::TryLockFrameBuffer(const Q_2vuy_buffer& in_data) {
  const int slot = SlotOfBuffer(in_data);
  if (slot < 0 || mHoldsLock[slot] || !mComponent.TryLockFrameBuffer(in_data.PixelData())) return false;
  mHoldsLock[slot] = true;
  // A successful try shows the slot is free again, so the next LockFrameBuffer may wait for it as
  // usual.
  mKeptElsewhere[slot] = false;
  return true;
}

bool QCamOutputCam::LockFrameBuffer(const Q_2vuy_buffer& in_data) {
  const int slot = SlotOfBuffer(in_data);
  if (slot < 0 || mHoldsLock[slot]) return false;
  // A slot whose last wait ran out is only tried: waiting again for a holder that may be gone would
  // cost the main thread the whole bound on every other frame.
  const bool locked = mKeptElsewhere[slot] ? mComponent.TryLockFrameBuffer(in_data.PixelData())
                                           : mComponent.LockFrameBuffer(in_data.PixelData());
  if (locked) {
    mHoldsLock[slot] = true;
    mKeptElsewhere[slot] = false;
    return true;
  }
  // With the component not loaded, the failure says nothing about another holder, so the slot is
  // neither marked nor turned away from.
  if (!mComponent.IsInstalledAndLoaded()) return false;
  if (!mKeptElsewhere[slot] && !mReportedKeptSlot) {
    mReportedKeptSlot = true;
    CoreMachDebugLog("QCamOutputCam: shared camera slot %d is kept locked by another process; its frames are skipped\n",
                     slot);
  }
  mKeptElsewhere[slot] = true;
  m_current_shared_world = 1 - m_current_shared_world;  // the next frame goes to the other slot
  return false;
}

bool QCamOutputCam::UnLockFrameBuffer(const Q_2vuy_buffer& in_data) {
  const int slot = SlotOfBuffer(in_data);
  // Posting a lock this output never took would let a second holder in.
  if (slot < 0 || !mHoldsLock[slot]) return false;
  // Cleared before the call, so the slot counts as released here whatever the component answers.
  mHoldsLock[slot] = false;
  return mComponent.UnLockFrameBuffer(in_data.PixelData());
}

bool QCamOutFinal::sFastBufferingMode = false;

bool QCamOutFinal::GetWriteBuffer(Q_2vuy_buffer& out_data) { return GetReadBuffer(out_data); }

// With the index at 0 and fast buffering off, slot 0 is written and published, then the index goes
// to 1; with it on, the index stays 0 and the next frame overwrites slot 0.
bool QCamOutFinal::SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify) {
  if (sFastBufferingMode) return SetCurrentReadBuffer(in_data);
  return QCamOutputCam::SetReadBuffer(in_data, notify);
}
