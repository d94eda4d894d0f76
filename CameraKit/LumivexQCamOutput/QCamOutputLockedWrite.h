// One frame written into an output under its buffer's lock, as every writer of the shared camera must:
// a reader that holds a slot's lock never sees that slot change. The write buffer is fetched and locked
// (on a shared slot a bounded wait; a slot that cannot be had skips the frame and sends the next one to
// the other slot), then committed and unlocked; a write given up is unlocked uncommitted.
#pragma once

#include "QCamOutputBase.h"

class QCamOutputLockedWrite {
public:
  explicit QCamOutputLockedWrite(QCamOutputBase& output);
  ~QCamOutputLockedWrite();
  QCamOutputLockedWrite(const QCamOutputLockedWrite&) = delete;
  QCamOutputLockedWrite& operator=(const QCamOutputLockedWrite&) = delete;

  // A buffer to write into, fetched and locked.
  bool IsWritable() const { return mLocked; }
  const Q_2vuy_buffer& Buffer() const { return mBuffer; }
  // SetReadBuffer (the commit) with `notify`, then the unlock; the commit's answer.
  bool Commit(bool notify);
  // The same for a buffer that holds the picture already committed (RecommitReadBuffer).
  bool Recommit();

private:
  QCamOutputBase& mOutput;
  Q_2vuy_buffer mBuffer;
  bool mLocked = false;
};
