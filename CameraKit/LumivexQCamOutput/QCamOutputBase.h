// The outputs every application frame is written into: a 640 x 480 '2vuy' buffer handed out for
// writing, taken back by the commit (SetReadBuffer), and the last finished buffer handed out to
// readers. This file holds the abstract output and the outputs on private memory.
//
// Writers call GetOutputFormat once, then per frame GetWriteBuffer, LockFrameBuffer, write,
// SetReadBuffer, UnLockFrameBuffer (QCamOutputLockedWrite), and skip the frame when the lock cannot be
// had.
#pragma once

#include <CoreG/Q_2vuy_data.h>

class QCamOutputBase {
public:
  QCamOutputBase();
  virtual ~QCamOutputBase();
  QCamOutputBase(const QCamOutputBase&) = delete;
  QCamOutputBase& operator=(const QCamOutputBase&) = delete;

  virtual bool IsSharedCameraOutput() = 0;
  virtual bool IsMixedBuffer() = 0;
  virtual bool GetOutputFormat(Q_2vuy_format& out_format) = 0;
  virtual bool GetReadBuffer(Q_2vuy_buffer& out_data) = 0;
  virtual bool GetWriteBuffer(Q_2vuy_buffer& out_data) = 0;
  // The commit of a written buffer; `notify` asks a buffered camera output to have the mixer mix at once.
  virtual bool SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify);
  // Commits again a buffer that holds the picture already committed: readers get a frame at the output's
  // rate, and a copy kept by FramesCommitted is still the output's picture.
  bool RecommitReadBuffer(const Q_2vuy_buffer& in_data);
  virtual bool IsOutputAvailable();
  virtual bool TryLockFrameBuffer(const Q_2vuy_buffer& in_data) = 0;
  virtual bool LockFrameBuffer(const Q_2vuy_buffer& in_data) = 0;
  virtual bool UnLockFrameBuffer(const Q_2vuy_buffer& in_data) = 0;
  // Whether a reader may texture the read buffer where it lies, without copying it first.
  virtual bool CanTextureBufferInPlace() = 0;
  // How many frames have been committed (a recommit is not counted): a reader that keeps a copy of the read
  // buffer (a texture) tells by it whether the copy is still the output's frame.
  uint64_t FramesCommitted() const { return mFramesCommitted; }

protected:
  void NoteFrameCommitted() { ++mFramesCommitted; }

  Q_2vuy_format m_format;  // 640 x 480, 1,280 bytes a row, '2vuy'

private:
  uint64_t mFramesCommitted = 0;
};

// A private frame in the application's memory, made (black) by the first GetOutputFormat; reading
// and writing use the same buffer, and nothing is locked.
class QCamOutputBuffer : public QCamOutputBase {
public:
  QCamOutputBuffer();
  ~QCamOutputBuffer() override;

  bool IsSharedCameraOutput() override;
  bool IsMixedBuffer() override;
  bool GetOutputFormat(Q_2vuy_format& out_format) override;
  bool GetReadBuffer(Q_2vuy_buffer& out_data) override;
  bool GetWriteBuffer(Q_2vuy_buffer& out_data) override;
  bool TryLockFrameBuffer(const Q_2vuy_buffer& in_data) override;
  bool LockFrameBuffer(const Q_2vuy_buffer& in_data) override;
  bool UnLockFrameBuffer(const Q_2vuy_buffer& in_data) override;
  bool CanTextureBufferInPlace() override;

protected:
  Q_2vuy_data m_buffer;
};

// A private buffer meant for a shared surface; it has no behaviour of its own.
class QCamOutputIOSurface : public QCamOutputBuffer {};
