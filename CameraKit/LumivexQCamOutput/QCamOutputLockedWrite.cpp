/*
 * Ties one frame's lock to an object's lifetime, with mLocked recording whether an unlock is still
 * owed.
 */
#include "QCamOutputLockedWrite.h"

QCamOutputLockedWrite::QCamOutputLockedWrite(QCamOutputBase& output) : mOutput(output) {
  mLocked = mOutput.GetWriteBuffer(mBuffer) && mOutput.LockFrameBuffer(mBuffer);
}

QCamOutputLockedWrite::~QCamOutputLockedWrite() {
  if (mLocked) mOutput.UnLockFrameBuffer(mBuffer);
}

bool QCamOutputLockedWrite::Commit(bool notify) {
  if (!mLocked) return false;
  const bool committed = mOutput.SetReadBuffer(mBuffer, notify);
  mOutput.UnLockFrameBuffer(mBuffer);
  // Keeps the destructor from unlocking twice and makes a second Commit or Recommit return false.
  mLocked = false;
  return committed;
}

bool QCamOutputLockedWrite::Recommit() {
  if (!mLocked) return false;
  const bool committed = mOutput.RecommitReadBuffer(mBuffer);
  mOutput.UnLockFrameBuffer(mBuffer);
  mLocked = false;
  return committed;
}
