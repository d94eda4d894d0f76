/*
 * Holds the format and commit count that outputs share, and the private-memory output, where
 * reading and writing use one allocation. GetOutputFormat has to run first because it allocates;
 * until then GetReadBuffer and GetWriteBuffer return false. The lock calls there simply succeed,
 * so writers can use one sequence for every output.
 */
#include "QCamOutputBase.h"

QCamOutputBase::QCamOutputBase() {
  m_format._Width = 640;
  m_format._Height = 480;
  // Two bytes a pixel: 640 x 2 = 1,280.
  m_format._RowBytes = 1280;
  m_format._PixelFormat = Q_2vuy_format::kPixelFormat_2vuy;
}

QCamOutputBase::~QCamOutputBase() = default;

bool QCamOutputBase::SetReadBuffer(const Q_2vuy_buffer&, bool) {
  NoteFrameCommitted();
  return true;
}

// Goes through the virtual SetReadBuffer so an override's own commit steps still run, then puts
// the count back: 7 becomes 8, then 7 again.
bool QCamOutputBase::RecommitReadBuffer(const Q_2vuy_buffer& in_data) {
  const uint64_t frames = mFramesCommitted;
  const bool committed = SetReadBuffer(in_data, false);
  mFramesCommitted = frames;
  return committed;
}

bool QCamOutputBase::IsOutputAvailable() { return true; }

QCamOutputBuffer::QCamOutputBuffer() = default;

QCamOutputBuffer::~QCamOutputBuffer() {
  if (m_buffer.IsComplete()) m_buffer.FreeBuffer();
}

bool QCamOutputBuffer::IsSharedCameraOutput() { return false; }

bool QCamOutputBuffer::IsMixedBuffer() { return false; }

bool QCamOutputBuffer::GetOutputFormat(Q_2vuy_format& out_format) {
  if (!m_buffer.IsComplete()) m_buffer.AllocateBuffer(m_format);
  out_format = m_format;
  return true;
}

bool QCamOutputBuffer::GetReadBuffer(Q_2vuy_buffer& out_data) {
  out_data = m_buffer;
  return m_buffer.IsComplete();
}

bool QCamOutputBuffer::GetWriteBuffer(Q_2vuy_buffer& out_data) { return GetReadBuffer(out_data); }

bool QCamOutputBuffer::TryLockFrameBuffer(const Q_2vuy_buffer&) { return true; }

bool QCamOutputBuffer::LockFrameBuffer(const Q_2vuy_buffer&) { return true; }

bool QCamOutputBuffer::UnLockFrameBuffer(const Q_2vuy_buffer&) { return true; }

bool QCamOutputBuffer::CanTextureBufferInPlace() { return true; }
