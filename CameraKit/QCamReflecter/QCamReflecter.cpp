/*
 * Feeds one output with 640 x 480 frames from a camera, an image, a movie or nothing. Camera
 * frames come in through the grabber's data callback and are copied directly or decompressed
 * first; the other sources go through mStillBuffer. That buffer is shared, so a source that
 * overwrites it clears mStillResent, the note of what the output already holds. A write locks an
 * output buffer, checks that the frame fits, copies, post-processes and commits. GrabTick idles
 * the camera and resends the still when no frame came; the preview is brought up to date later,
 * under a dirty flag.
 */
#include "QCamReflecter.h"

#include <AppKit/NSView.h>
#include <CoreG/namespace_CoreGraphics_DrawingHelpers.h>
#include <CoreQ/QMovieStaticFrameRate.h>
#include <CoreQ/QTImageFile.h>
#include <CoreX/CoreMachDebugLog.h>
#include <Foundation/Foundation.h>
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <LumivexQCamOutput/QCamOutputLockedWrite.h>
#include <QuickTime/VideoDigitizer.h>

#include <climits>
#include <cmath>
#include <cstring>

const char* const kCamGrabEndResourceName = "BRB OP";

namespace {

constexpr SInt16 kDefaultWidth = 640;  // the default output format
constexpr SInt16 kDefaultHeight = 480;
constexpr Float64 kDefaultFrameRate = 30.0;
constexpr OSErr kIIDCFeatureMissingErr = -2053;
constexpr UInt32 kIIDCFeatureFlags = 0x25;
constexpr long kIIDCFeatureSettingsSize = 24;
constexpr int kStillRecommitsBetweenWrites = 7;  // a still resent as it is, between whole writes

// The result refers to the same pixels as the buffer, so what is copied into it lands in the
// output's own memory.
Q_2vuy_data FrameOf(const Q_2vuy_buffer& buffer) {
  Q_2vuy_data frame;
  static_cast<Q_2vuy_buffer&>(frame) = buffer;
  return frame;
}

// Replaces a retained URL.
void AssignURL(CFURLRef& slot, CFURLRef url) {
  // Retained before the old one is released, so assigning a slot its own URL cannot free it in
  // between. Null just clears the slot.
  if (url) CFRetain(url);
  if (slot) CFRelease(slot);
  slot = url;
}

// The POSIX path of a file URL, or empty.
std::string PathOfURL(CFURLRef url) {
  char path[PATH_MAX];
  // Fails for a path longer than PATH_MAX as well; callers see both cases as an empty string.
  if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return {};
  return path;
}

// Atom data is big-endian whatever the processor. The bytes are widened before the shift, since a
// first byte of 0x80 or more would overflow a signed int.
UInt32 ReadBigEndian32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt16 ReadBigEndian16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }
void WriteBigEndian32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

VideoDigitizerComponent DigitizerOf(SGChannel channel) {
  return channel ? SGGetVideoDigitizerComponent(channel) : nullptr;
}

}  // namespace

// Maps a setting to the digitizer's 16 bits: 0 gives 6553, 0.5 gives 22936 (22936.75 cut off) and
// 1 gives 39320. At 2 the formula reaches 72088, which ends at 65535.
UInt16 QCamDigitizerValue(float n) {
  const double value = std::trunc(double(n) * 32767.5 + 6553.0);
  // Out-of-range values (a caller's own, not a stored normal value) end at the ends of the range.
  return UInt16(value != value || value < 0 ? 0 : value > 65535 ? 65535 : value);
}

// Finds the first feature in the container and its settings atom, changes a local copy of the
// record and puts that back. The container alone changes; SetIIDCFeature sends it to the camera
// afterwards.
OSErr QCamSetIIDCFeatureSettings(QTAtomContainer container, float n) {
  const QTAtom feature = QTFindChildByIndex(container, kParentAtomIsContainer, vdIIDCAtomTypeFeature, 1, nullptr);
  if (!feature) return kIIDCFeatureMissingErr;
  const QTAtom settings = QTFindChildByIndex(container, feature, vdIIDCAtomTypeFeatureSettings, 1, nullptr);
  if (!settings) return cannotFindAtomErr;
  // The record comes from the camera: one of any other size is refused rather than read past its end.
  UInt8 record[kIIDCFeatureSettingsSize];
  long size = 0;
  OSErr err = QTCopyAtomDataToPtr(container, settings, false, sizeof record, record, &size);
  if (err != noErr) return err;
  if (size != kIIDCFeatureSettingsSize) return invalidAtomErr;
  const UInt32 capabilityFlags = ReadBigEndian32(record);
  const UInt16 rawMaximum = ReadBigEndian16(record + 6);
  // One of these bits is enough to go on. With none of them the container stays as it was, and
  // that counts as success.
  if (!(capabilityFlags & kIIDCFeatureFlags)) return noErr;
  // A camera that reports no range cannot be given a value in it.
  if (rawMaximum == 0) return invalidAtomErr;
  // The numerator is capped at 256: with a maximum of 255 the value is n itself, with 1024 an n of
  // 1 becomes 256 / 1024 = 0.25.
  const Float32 value = n * Float32(std::min<UInt16>(rawMaximum, 256)) / Float32(rawMaximum);
  UInt32 valueBits;
  // The float travels as its bit pattern in big-endian order, so its bits are copied, not its
  // value converted.
  std::memcpy(&valueBits, &value, sizeof valueBits);
  WriteBigEndian32(record + 16, kIIDCFeatureFlags);
  WriteBigEndian32(record + 20, valueBits);
  return QTSetAtomData(container, settings, sizeof record, record);
}

// ---- QCamOffscreenMovie

QCamOffscreenMovie::QCamOffscreenMovie(QCamReflecter* owner) : mThis(owner) {}

QCamOffscreenMovie::~QCamOffscreenMovie() = default;

void QCamOffscreenMovie::OnMovieOpened() {
  // Set first, so a movie without a static rate, or one that did not open, does not keep the rate
  // of the movie before it.
  mFrameRate = kDefaultFrameRate;
  Float64 rate = 0;
  if (IsOpen() && MovieGetStaticFrameRate(mMovie, rate)) mFrameRate = rate;
}

// Where movie frames enter the reflecter: MovieTask lets the movie draw, and the finished drawing
// arrives here.
OSErr QCamOffscreenMovie::OnDrawingComplete() {
  if (mThis) mThis->MovieFrameDrawn();
  return noErr;
}

bool QCamOffscreenMovie::IsPlaying() { return IsOpen() && ::GetMovieRate(mMovie) != 0; }

// ---- QCamReflecter: life

QCamReflecter::QCamReflecter() : mMovieOffscreen(this) {
  // The setters run before the still buffer exists. They leave the fields and the colour table
  // consistent with each other, so a first frame finds a usable table.
  SetAdjustmentEnabled(false);
  SetAutoOpenCameraPluggedIn(false, 1.0f);
  SetCameraPreview(false);
  SetSource(kReflecterSourceNone, false);
  mReflecterPlayState = 0;
  ApplyPlayState();
  SetLowLight(false);
  SetBrightness(0.5f);
  SetContrast(0.5f);
  SetGamma(0.5f);
  SetLevels(0.5f, 1.0f);
  SetSaturation(1.0f);
  const Q_2vuy_format still{kDefaultWidth, kDefaultHeight, size_t(kDefaultWidth) * 2, Q_2vuy_format::kPixelFormat_2vuy};
  // The alias is a GWorld over the still buffer's own pixels, which lets QuickTime draw straight
  // into the buffer that is later copied to the output.
  if (VERIFY(mStillBuffer.AllocateBuffer(still))) VERIFY(mStillBuffer.ConstructGWorldAlias(mStillBufferGWorld));
  mMovieGWorld_is_2vuy = false;
  mPreviewSource = kPreviewSourceNone;
  mPreviewSourceDirty = true;
}

QCamReflecter::~QCamReflecter() {
  // The movie draws into the still buffer and the canvas: it goes before them.
  mMovieOffscreen.Close();
  // The sequences end before the preview context and the GWorlds they draw into are taken down.
  mDecompress_2vuy_to_ARGB.SequenceEnd();
  mDecompress_VCAM_to_2vuy.SequenceEnd();
  if (mPreviewContext.IsComplete()) mPreviewContext.Destruct();
  // The alias goes before the memory it points to.
  mStillBufferGWorld.Dispose();
  if (mStillBuffer.IsComplete()) mStillBuffer.FreeBuffer();
  AssignURL(mImageURL, nullptr);
  mImageContext.Destruct();
  AssignURL(mMovieURL, nullptr);
  mMovieOffscreenWorld.Dispose();
}

// The output is borrowed: the destructor does not free it, so it must outlive its use here. Null
// is allowed and makes the writing methods return false. After a change the still is written whole
// again, because mStillResent names the old output.
bool QCamReflecter::SetCamOutput(QCamOutputBase* output) {
  mCamOutput = output;
  return output != nullptr;
}

// ---- grabber hooks

OSErr QCamReflecter::OnThisDataProc(SGChannel, Ptr data, long length, long*, long, TimeValue, short) {
  CameraFrameArrived(data, length);
  // Counted even when the frame was dropped or did not fit, because GrabTick asks whether the
  // camera delivered, not whether something was written.
  ++mFramesFlushed;
  return noErr;
}

void QCamReflecter::ChannelStateChanged(int) {}

bool QCamReflecter::OnFrameBufferCreated() {
  if (!PrepareOutputFormat()) return false;
  // Made only to find out whether the format can be described; the handle is given back at once.
  QImageDescription description;
  if (!VERIFY(m_reflector_format.GetImageDescription(description))) return false;
  DisposeHandle(reinterpret_cast<Handle>(description.GetHandle()));  // given to us without ownership
  // The preview decompression begins at the size the preview is first shown at.
  mDecompress_2vuy_to_ARGB.SequenceEnd();
  mPreviewSourceDirty = true;
  return true;
}

OSErr QCamReflecter::OnPrepared() {
  if (VideoDigitizerComponent digitizer = DigitizerOf(mVideoChannel)) {
    unsigned short saturation = 0;
    // Kept so that SetAdjustmentEnabled(false) can give the camera back the saturation it came
    // with.
    if (VDGetSaturation(digitizer, &saturation) == noErr) mCameraDefaultSaturation = saturation;
  }
  return noErr;
}

OSErr QCamReflecter::DecompressSequenceBegin(ImageDescriptionHandle description, const QRect& sourceRect,
                                             const QRect& destinationRect) {
  const OSErr err = QCameraGrabCGContext::DecompressSequenceBegin(description, sourceRect, destinationRect);
  // A second sequence from the same camera description, this one into the still buffer. It is
  // begun whatever the first one returned, and the caller gets the first one's error.
  BeginCameraTo2vuyDecompression(description);
  // A format with a zero in it means that none has been obtained yet, and then the source stays as
  // it is.
  if (m_reflector_format._Width && m_reflector_format._Height && m_reflector_format._RowBytes) SelectCameraSource();
  return err;
}

void QCamReflecter::DestroyFrameBuffer() {
  // UpdatePreview begins a new sequence once there is a frame buffer again.
  mDecompress_2vuy_to_ARGB.SequenceEnd();
  QCameraGrabCGContext::DestroyFrameBuffer();
}

bool QCamReflecter::ConstructSourceOverImage(UInt32 width, UInt32 height) {
  return mImageContext.Construct(int(width), int(height), CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0,
                                 nullptr);
}

// Called on the copied frame while the output buffer is locked, just before the commit. An
// override whose drawing changes must change PostProcessSeed too, or a still already in the output
// is taken as up to date and the new drawing does not appear.
void QCamReflecter::PostProcessFrame(Q_2vuy_data&) {}

// ---- formats

bool QCamReflecter::PrepareOutputFormat() {
  const bool constructed = ConstructSourceOverImage(kDefaultWidth, kDefaultHeight);
  if (!mCamOutput) return constructed;
  mCamOutput->GetOutputFormat(m_reflector_format);
  return true;
}

// Sets up the scaling of a whole output frame to the view's size. It may be called again at any
// time: the old sequence is ended first, and the context is kept when its size still fits.
OSErr QCamReflecter::BeginPreviewDecompression(int width, int height) {
  mDecompress_2vuy_to_ARGB.SequenceEnd();
  // A Rect holds signed 16-bit numbers, so a side above 32767 would turn negative in the casts
  // below.
  if (!HasFrameBuffer() || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return paramErr;
  if (!mPreviewContext.IsComplete() || int(mPreviewContext.mImageWidth) != width ||
      int(mPreviewContext.mImageHeight) != height) {
    if (mPreviewContext.IsComplete()) mPreviewContext.Destruct();
    if (!mPreviewContext.Construct(width, height, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr))
      return memFullErr;
  }
  QImageDescription description;
  if (!VERIFY(m_reflector_format.GetImageDescription(description))) return paramErr;
  MatrixRecord matrix;
  const Rect source{0, 0, kDefaultHeight, kDefaultWidth};
  const Rect destination{0, 0, SInt16(height), SInt16(width)};
  // A 320 x 240 view gives a matrix that halves both directions.
  RectMatrix(&matrix, &source, &destination);
  OSErr err;
  VERIFY_OSERR(err = mDecompress_2vuy_to_ARGB.DecompressSequenceBegin(description.GetHandle(),
                                                                      mPreviewContext.mGWorld.GetGWorldPtr(), nullptr,
                                                                      nullptr, &matrix, srcCopy, nullptr, 0,
                                                                      codecMaxQuality, bestFidelityCodec));
  // This description was made here, so it is disposed here, also after a failed begin. The one
  // passed to BeginCameraTo2vuyDecompression stays the caller's.
  DisposeHandle(reinterpret_cast<Handle>(description.GetHandle()));
  return err;
}

OSErr QCamReflecter::BeginCameraTo2vuyDecompression(ImageDescriptionHandle description) {
  mDecompress_VCAM_to_2vuy.SequenceEnd();
  if (!mStillBufferGWorld.IsConstructed() || !description) return paramErr;
  QImageDescription stillDescription;
  if (!mStillBuffer.GetImageDescription(stillDescription)) return paramErr;
  DisposeHandle(reinterpret_cast<Handle>(stillDescription.GetHandle()));
  const QImageDescription camera(description);
  MatrixRecord matrix;
  const Rect source{0, 0, camera.GetHeight(), camera.GetWidth()};
  const Rect destination{0, 0, kDefaultHeight, kDefaultWidth};
  // Stretches the whole camera picture over the whole still: 1280 x 720 is scaled by 0.5 across
  // and about 0.67 down, so the proportions are not kept.
  RectMatrix(&matrix, &source, &destination);
  OSErr err;
  VERIFY_OSERR(err = mDecompress_VCAM_to_2vuy.DecompressSequenceBegin(description, mStillBufferGWorld.GetGWorldPtr(),
                                                                      nullptr, nullptr, &matrix, srcCopy, nullptr, 0,
                                                                      codecMaxQuality, bestFidelityCodec));
  return err;
}

// ---- writing frames

bool QCamReflecter::CanWriteFrame(const Q_2vuy_data& target, const Q_2vuy_data& source) {
  // The gate in front of the pixel copies: both sides must really hold the rows their formats
  // promise, because the copy goes by the format and not by the byte count.
  if (target.HoldsItsRows() && source.HoldsItsRows() && target.CanCopyFormat(source) &&
      target._PixelFormat == Q_2vuy_format::kPixelFormat_2vuy) {
    // A frame that fits arms the log again, so the next mismatch is reported.
    mFrameMismatchLogged = false;
    return true;
  }
  ReportFrameMismatch(source._Width, source._Height, source._RowBytes, source._PixelDataSize, target);
  return false;
}

void QCamReflecter::ReportFrameMismatch(int width, int height, size_t rowBytes, size_t size,
                                        const Q_2vuy_data& target) {
  // Once until a frame fits again: a camera of the wrong size would otherwise log every frame.
  if (mFrameMismatchLogged) return;
  mFrameMismatchLogged = true;
  CoreMachDebugLog("QCamReflecter: a %d x %d frame of %zu bytes, %zu a row, does not fit the %d x %d output; "
                   "nothing is written\n",
                   width, height, size, rowBytes, int(target._Width), int(target._Height));
}

bool QCamReflecter::WriteAdjustedFrame(const Q_2vuy_data& source) {
  if (!mCameraOutput || !mCamOutput) return false;
  // The buffer stays claimed for the length of this scope. The returns before Commit publish
  // nothing, and readers keep the previous frame.
  QCamOutputLockedWrite write(*mCamOutput);
  if (!write.IsWritable()) return false;
  Q_2vuy_data target = FrameOf(write.Buffer());
  if (!CanWriteFrame(target, source)) return false;
  // Low light comes first and uses the table together with the histogram even when the adjustment
  // is off; UpdateCameraCLUT keeps a one-to-one table for that case.
  if (mCameraLowLightConditions)
    target.CopyPixelsFrom(source, mCameraCLUT, mCameraHistogram);
  else if (mCameraAdjustmentEnabled)
    target.CopyPixelsFrom(source, mCameraCLUT);
  else
    target.CopyPixelsFrom(source);
  PostProcessFrame(target);
  write.Commit(false);
  return true;
}

bool QCamReflecter::WriteStillFrame(bool notify, const void** written) {
  if (!mCameraOutput || !mCamOutput || !mStillBuffer.IsComplete()) return false;
  QCamOutputLockedWrite write(*mCamOutput);
  if (!write.IsWritable()) return false;
  Q_2vuy_data target = FrameOf(write.Buffer());
  if (!CanWriteFrame(target, mStillBuffer)) return false;
  target.CopyPixelsFrom(mStillBuffer);
  PostProcessFrame(target);
  // Tells the caller which slot now holds the still. It is left untouched when nothing was
  // written.
  if (written) *written = write.Buffer().PixelData();
  write.Commit(notify);
  return true;
}

// The last resort for camera frames: copies what the grabber has drawn into its own GWorld,
// without the colour table.
bool QCamReflecter::WriteFrameBufferFrame() {
  if (!mCameraOutput || !mCamOutput) return false;
  QCamOutputLockedWrite write(*mCamOutput);
  if (!write.IsWritable()) return false;
  Q_2vuy_data target = FrameOf(write.Buffer());
  // The source is a GWorld and not a 2vuy frame, so CanWriteFrame cannot judge it; the same
  // conditions are checked here and the log is armed again by hand.
  if (!target.HoldsItsRows() || !HasFrameBuffer() || !target.CanCopyFormat(*mGWorld)) {
    ReportFrameMismatch(int(mCamContext.mImageWidth), int(mCamContext.mImageHeight), mCamContext.mImageRowBytes,
                        mCamContext.mImageDataSize, target);
    return false;
  }
  mFrameMismatchLogged = false;
  target.CopyPixelsFrom(*mGWorld, false);
  PostProcessFrame(target);
  write.Commit(false);
  return true;
}

// ---- camera frames

void QCamReflecter::CameraFrameArrived(Ptr data, long length) {
  switch (mReflecterSource) {
    case kReflecterSourceCamera: {
      if (mReflecterPlayState != 1) return;  // paused: the output keeps its last frame
      const OSType codec = mCameraImageDesc.GetCodecType();
      // A frame of the output's size in 2vuy or yuvs can be copied as it is. One of another size
      // or codec takes the slower way through DecompressCameraFrame, which also scales it.
      const bool usable = mCameraImageDesc.IsConstructed() && mCameraImageDesc.GetWidth() == m_reflector_format._Width &&
                          mCameraImageDesc.GetHeight() == m_reflector_format._Height &&
                          (codec == m_reflector_format._PixelFormat || codec == Q_2vuy_format::kPixelFormat_yuvs);
      if (usable) {
        // A negative length becomes 0 and is refused as too short; cast directly, -1 would become
        // a huge size and pass the check.
        const Q_2vuy_data frame(mCameraImageDesc, data, length < 0 ? 0 : (unsigned long)length);
        // A frame shorter than its description says is refused whole (WriteAdjustedFrame), never read past.
        if (!WriteAdjustedFrame(frame)) return;
      } else if (!DecompressCameraFrame(data, length)) {
        return;
      }
      mPreviewSource = kPreviewSourceCamera;
      mPreviewSourceDirty = true;
      RequestPreviewRedraw();
      return;
    }
    case kReflecterSourceMovie:
      return;  // movie frames come from the movie player
    default:
      // With an image or no source a running camera still serves as the clock: its frames are
      // ignored, but each arrival resends the still.
      ResendStill();
      return;
  }
}

bool QCamReflecter::DecompressCameraFrame(Ptr data, long length) {
  // The still buffer is about to be overwritten, so the note that the output holds this still no
  // longer counts.
  mStillResent.output = nullptr;
  if (mDecompress_VCAM_to_2vuy.mSeqID) {
    if (mDecompress_VCAM_to_2vuy.DecompressSequenceFrameS(data, length, 0, nullptr, nullptr) == noErr) {
      WriteAdjustedFrame(mStillBuffer);
      return true;
    }
  }
  // Without a working sequence the grabber's own decompression draws into its frame buffer, and
  // that is copied instead.
  if (DefaultDataProc(data, length) != noErr) return false;
  return WriteFrameBufferFrame();
}

bool QCamReflecter::StillIsInItsOutput() const {
  // For an output of this process alone: if nothing was committed since the still and the
  // post-processing is unchanged, the picture is still there and needs no work.
  return mStillResent.output && mStillResent.output == mCamOutput && !mCamOutput->IsSharedCameraOutput() &&
         mCamOutput->FramesCommitted() == mStillResent.frames && PostProcessSeed() == mStillResent.postProcessSeed;
}

// Publishes a slot of the shared camera again without copying pixels. The first still goes whole
// into slot A and the next into B; after that up to seven resends are recommits and the eighth
// copies again. FramesCommitted must not move on a recommit, since the count noted at the whole
// write is what the next call compares.
bool QCamReflecter::RecommitStill() {
  StillResent& resent = mStillResent;
  if (!resent.output || resent.output != mCamOutput || !mCamOutput->IsSharedCameraOutput() ||
      mCamOutput->FramesCommitted() != resent.frames || PostProcessSeed() != resent.postProcessSeed ||
      resent.recommits >= kStillRecommitsBetweenWrites)
    return false;
  QCamOutputLockedWrite write(*mCamOutput);
  const void* slot = write.Buffer().PixelData();
  // A slot not known to hold the still ends the attempt with nothing committed, and ResendStill
  // then writes it whole.
  if (!write.IsWritable() || !slot || (slot != resent.slots[0] && slot != resent.slots[1])) return false;
  if (!write.Recommit()) return false;
  ++resent.recommits;
  return true;
}

// Must run right after the write: it stores the current frame count as the one that belongs to
// this still.
void QCamReflecter::NoteStillWritten(const void* slot, uint64_t framesBefore) {
  StillResent& resent = mStillResent;
  // The slot written before still holds the still when nothing else was committed in between.
  const bool otherSlotHoldsIt = resent.output == mCamOutput && resent.frames == framesBefore &&
                                resent.postProcessSeed == PostProcessSeed();
  // With {A, B} noted and B written now, the other is A; with A written, it is B. Null means that
  // one slot is known so far.
  const void* other = otherSlotHoldsIt ? (resent.slots[0] == slot ? resent.slots[1] : resent.slots[0]) : nullptr;
  resent = {mCamOutput, mCamOutput->FramesCommitted(), PostProcessSeed(), {slot, other}, 0};
}

void QCamReflecter::ResendStill() {
  // The checks run from cheapest to dearest: nothing to do, then publish again, then copy. Movie
  // and camera are left out because the still buffer may hold their frames.
  if ((mReflecterSource == kReflecterSourceNone || mReflecterSource == kReflecterSourceImage) &&
      !StillIsInItsOutput() && !RecommitStill()) {
    // Read before the write, because the commit raises the count and NoteStillWritten needs the
    // old one.
    const uint64_t framesBefore = mCamOutput ? mCamOutput->FramesCommitted() : 0;
    const void* slot = nullptr;
    if (WriteStillFrame(false, &slot)) {
      NoteStillWritten(slot, framesBefore);
      mPreviewSource = kPreviewSourceImage;
      // CopyPreviewImage takes an image straight from the canvas, so there is nothing to
      // decompress.
      mPreviewSourceDirty = false;
      RequestPreviewRedraw();
    }
  }
  mImageContextDirty = false;
}

void QCamReflecter::MovieFrameDrawn() {
  // A frame finished after the source has changed is dropped here.
  if (mReflecterSource != kReflecterSourceMovie) return;
  mStillResent.output = nullptr;
  // The movie has drawn into the ARGB canvas when it could not draw 2vuy directly, so its frame is
  // converted first.
  if (!mMovieGWorld_is_2vuy) mStillBuffer.CopyPixelsFrom(mImageContext, false);
  if (WriteStillFrame(true)) {
    mPreviewSource = kPreviewSourceMovie;
    mPreviewSourceDirty = true;
    RequestPreviewRedraw();
  }
}

// ---- pacing

void QCamReflecter::GrabTick() {
  // Idle hands waiting frames to OnThisDataProc, which counts them; the count is cleared first so
  // that it covers this tick alone.
  mFramesFlushed = 0;
  if (mVideoChannel) {
    if (Idle() != noErr) {
      // Our grabber closes its channel when it stops; a channel that went is opened again.
      StopRecord();
      if (mVideoChannel)
        StartRecord();
      else
        OpenCamera(nullptr);
    }
    // The arriving frames have already written or resent what was due.
    if (mFramesFlushed > 0) return;
  }
  ResendStill();
}

void QCamReflecter::MovieTask() {
  if (mReflecterSource == kReflecterSourceMovie) mMovieOffscreen.MoviesTask();
}

// How often GrabTick is wanted. At a frame rate of 30: 30 for a playing camera, 15 while a channel
// is open for something else, 8 without a channel. An open movie source gives 1 even with a
// channel, as its frames come through MovieTask; so it is tested first.
Float64 QCamReflecter::GrabRate(Float64 frameRate) {
  const Float64 fallback = mVideoChannel ? 0.5 * frameRate : 8.0;
  if (mReflecterSource == kReflecterSourceMovie && mMovieOffscreen.IsOpen()) return 1.0;
  if (mReflecterSource == kReflecterSourceCamera && mReflecterPlayState == 1 && mVideoChannel) return frameRate;
  return fallback;
}

// ---- sources

void QCamReflecter::SetSource(SInt32 kind, bool force) {
  // Force is for a source of the same kind with new content, such as a second image.
  if (kind == mReflecterSource && !force) return;
  mReflecterSource = kind;
  if (kind == kReflecterSourceMovie) {
    ActivateMovie(force);
  } else {
    // The movie draws into the still buffer (or the canvas) that the new source fills now: a frame it was
    // still due to draw after a mere stop would land over the new picture and stay on air. Inactive, it
    // draws nothing until it is the source again.
    if (mMovieOffscreen.IsOpen()) {
      mMovieOffscreen.Stop();
      ::SetMovieActive(mMovieOffscreen.GetMovie(), false);
    }
    switch (kind) {
      case kReflecterSourceNone:
        ShowNoSource();
        break;
      case kReflecterSourceImage:
        DrawStillImage(mImageURL_isRaster, mImageURL);
        break;
      case kReflecterSourceCamera: {
        // CameraFrameArrived drops frames while paused. Playing is switched on for this one Idle,
        // so a paused camera can still put a first picture on the output, and then the old state
        // returns.
        const SInt32 playState = mReflecterPlayState;
        mReflecterPlayState = 1;
        Idle();
        mReflecterPlayState = playState;
        break;
      }
      default:
        break;
    }
  }
  // Sent without waiting, so the caller is not held up by the main thread.
  if (mCamView)
    mCamView->performSelectorOnMainThread_withObject_waitUntilDone("QCamReflecterSourceChanged:"_sel,
                                                                   NSNumber::numberWithInt(kind), NO);
}

void QCamReflecter::SetPlayState(SInt32 state) {
  mReflecterPlayState = state;
  ApplyPlayState();
}

void QCamReflecter::SetMovieLoopMode(bool loop) {
  mMovieLoopMode = loop;
  if (mReflecterSource == kReflecterSourceMovie) mMovieOffscreen.SetLooping(loop);
}

void QCamReflecter::ApplyPlayState() {
  if (mReflecterSource == kReflecterSourceMovie && mMovieOffscreen.IsOpen()) {
    if (mReflecterPlayState == 1)
      mMovieOffscreen.Play(mMovieLoopMode);
    else
      mMovieOffscreen.Stop();
    mMovieOffscreen.SetLooping(mMovieLoopMode);
  } else if (mReflecterSource == kReflecterSourceCamera && mReflecterPlayState == 0 && mVideoChannel) {
    // With state 0 the frames this Idle delivers are dropped on arrival, and the output keeps its
    // last picture.
    Idle();
  }
}

OSErr QCamReflecter::OpenCameraOrShowImage(const QRect& rect, OSType pixelFormat, const InputIterator* input) {
  const OSErr status = OpenInitialize(rect, pixelFormat, input);
  // The error is still returned, so the caller learns that an image stands in for the camera.
  if (status != noErr) SetSource(kReflecterSourceImage, true);
  return status;
}

bool QCamReflecter::OpenMovieURL(CFURLRef url) {
  // Tried on its own first: a movie that cannot be opened leaves the source showing what it showed.
  if (!MovieOpens(url)) return false;
  AssignURL(mMovieURL, url);
  SetSource(kReflecterSourceMovie, true);
  // Opening for real can fail even after the trial, because now the movie also has to accept a
  // GWorld to draw into.
  return mMovieOffscreen.IsOpen();
}

bool QCamReflecter::OpenRasterImageURL(CFURLRef url) { return OpenImageURL(url, true); }
bool QCamReflecter::OpenVectorImageURL(CFURLRef url) { return OpenImageURL(url, false); }

bool QCamReflecter::OpenImageURL(CFURLRef url, bool isRaster) {
  if (!url) {
    SetSource(kReflecterSourceNone, false);
    return false;
  }
  // Drawn aside first: a file that cannot be drawn leaves the source showing what it showed, and one that
  // can is not read twice.
  const bool sized = mImageContext.IsComplete();
  CoreGraphics::QitmapContext drawn;
  if (!drawn.Construct(sized ? int(mImageContext.mImageWidth) : kDefaultWidth,
                       sized ? int(mImageContext.mImageHeight) : kDefaultHeight,
                       CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr) ||
      !DrawImageFile(drawn, isRaster, url))
    return false;
  AssignURL(mImageURL, url);
  mImageURL_isRaster = isRaster;
  // Points to a local, which is fine because SetSource draws before it returns; it has to be
  // cleared before this method ends.
  mDrawnImage = &drawn;
  SetSource(kReflecterSourceImage, true);
  mDrawnImage = nullptr;
  return true;
}

bool QCamReflecter::MovieOpens(CFURLRef url) {
  if (!url) return false;
  MoviePropertyList properties;
  properties.AddDataLocation(url);
  // Kept inactive: this movie is a trial and is disposed of without being shown.
  properties.AddNewMovieActive(false);
  Movie movie = nullptr;
  if (::NewMovieFromProperties(properties.GetPropertyCount(), properties.GetPropertyArray(), 0, nullptr, &movie) !=
          noErr ||
      !movie)
    return false;
  ::DisposeMovie(movie);
  return true;
}

void QCamReflecter::OpenBundleResource(const char* name) {
  if (!name) {
    SetSource(kReflecterSourceNone, false);
    return;
  }
  // The first kind found wins: pdf, mov, png, then jpg. When the bundle has none of them the
  // source stays as it is.
  if (CFURLRef url = CoreGraphics::CopyMainBundleResourceURLWithCString(name, CFSTR("pdf"))) {
    OpenVectorImageURL(url);
    CFRelease(url);
  } else if (CFURLRef url = CoreGraphics::CopyMainBundleResourceURLWithCString(name, CFSTR("mov"))) {
    // AssignURL takes its own reference, so the one from the copy call is released right after.
    AssignURL(mMovieURL, url);
    CFRelease(url);
    SetSource(kReflecterSourceMovie, true);
  } else if (CFURLRef url = CoreGraphics::CopyMainBundleResourceURLWithCString(name, CFSTR("png"))) {
    OpenRasterImageURL(url);
    CFRelease(url);
  } else if (CFURLRef url = CoreGraphics::CopyMainBundleResourceURLWithCString(name, CFSTR("jpg"))) {
    OpenRasterImageURL(url);
    CFRelease(url);
  }
}

void QCamReflecter::OpenBundleMovie(const char* name) {
  CFURLRef url = name ? CoreGraphics::CopyMainBundleResourceURLWithCString(name, CFSTR("mov")) : nullptr;
  // A movie that is not in the bundle leaves a null URL, and OpenMovie then shows black.
  AssignURL(mMovieURL, url);
  if (url) CFRelease(url);
  SetSource(kReflecterSourceMovie, true);
}

// Just remembers the image; it is drawn when the image source is next set, for example by
// OpenCameraOrShowImage after a failed start.
void QCamReflecter::SetImageURL(CFURLRef url, bool isRaster) {
  AssignURL(mImageURL, url);
  mImageURL_isRaster = isRaster;
}

void QCamReflecter::EndGrab() {
  // Switched while the channel is still open, so later camera frames no longer reach the output
  // and the closing picture stays there.
  OpenBundleResource(kCamGrabEndResourceName);
  StopRecord();
  CloseCamera();
}

void QCamReflecter::SelectCameraSource() {
  if (IsOpen())
    SetSource(kReflecterSourceCamera, true);
  else
    SetSource(kReflecterSourceNone, false);
}

// ---- stills and movies

bool QCamReflecter::DrawImageFile(CoreGraphics::QitmapContext& canvas, bool isRaster, CFURLRef url) {
  CGContextRef context = canvas.mContext;
  if (!context || !url) return false;
  const CGFloat width = CGFloat(canvas.mImageWidth), height = CGFloat(canvas.mImageHeight);
  CGContextSaveGState(context);
  // Dark grey lies behind the picture and shows wherever it does not cover the canvas.
  CGContextSetGrayFillColor(context, 0.15, 1.0);
  CGContextFillRect(context, CGRectMake(0, 0, width, height));
  bool drawn = false;
  if (isRaster) {
    QTImageFile file;
    const std::string path = PathOfURL(url);
    if (!path.empty() && file.LoadImageUnixPath(path.c_str()))
      drawn = file.DrawIntoGWorldScaledToBounds(canvas.mGWorld, QRect(0, 0, SInt16(height), SInt16(width)));
  } else if (CGPDFDocumentRef document = CGPDFDocumentCreateWithURL(url)) {
    // The document is opened just to see that it has a page; a PDF without one counts as not
    // drawn.
    drawn = CGPDFDocumentGetNumberOfPages(document) > 0;
    CGPDFDocumentRelease(document);
    if (drawn) CoreGraphics::DrawPDFPageInRect(context, url, CGPointMake(0, 0), CGSizeMake(width, height), 1, 1);
  }
  CGContextRestoreGState(context);
  return drawn;
}

void QCamReflecter::DrawStillImage(bool isRaster, CFURLRef url) {
  CGContextRef context = mImageContext.mContext;
  if (!context) return;
  const size_t canvasBytes = mImageContext.mImageRowBytes * mImageContext.mImageHeight;
  // The copy is made only when both canvases have the same number of bytes; otherwise the file is
  // drawn again from its URL.
  if (url && mDrawnImage && mDrawnImage->mImageRowBytes * mDrawnImage->mImageHeight == canvasBytes) {
    std::memcpy(mImageContext.mImageDataBytes, mDrawnImage->mImageDataBytes, canvasBytes);
  } else if (url) {
    DrawImageFile(mImageContext, isRaster, url);  // a file gone since leaves the grey behind it
  } else {
    CGContextSaveGState(context);
    CGContextSetGrayFillColor(context, 0.0, 1.0);
    CGContextFillRect(context,
                      CGRectMake(0, 0, CGFloat(mImageContext.mImageWidth), CGFloat(mImageContext.mImageHeight)));
    CGContextRestoreGState(context);
  }
  // The still changes now, so the next ResendStill has to copy it whole, not recommit the old one.
  mStillResent.output = nullptr;
  if (mStillBuffer.IsComplete()) {
    mStillBuffer.CopyPixelsFrom(mImageContext, false);
    mPreviewSource = kPreviewSourceImage;
    mPreviewSourceDirty = true;
    RequestPreviewRedraw();
  }
  mImageContextDirty = true;
}

void QCamReflecter::ShowNoSource() {
  if (!mImageContext.IsComplete()) return;
  DrawStillImage(false, nullptr);
  // Written at once so that black does not wait for the next tick. The write is not noted, so the
  // next ResendStill copies the still once more.
  WriteStillFrame(false);
}

void QCamReflecter::ActivateMovie(bool reload) {
  // OpenMovie refuses to run while a movie is open, so a reload has to close the old one first.
  if (reload && mMovieOffscreen.IsOpen()) mMovieOffscreen.Close();
  if (mMovieOffscreen.IsOpen()) {
    ::SetMovieActive(mMovieOffscreen.GetMovie(), true);
    ::UpdateMovie(mMovieOffscreen.GetMovie());
    ::MoviesTask(mMovieOffscreen.GetMovie(), 0);
    ::GetMoviesError();
    return;
  }
  OpenMovie(mMovieURL);
}

bool QCamReflecter::OpenMovie(CFURLRef url) {
  if (mMovieOffscreen.IsOpen()) return false;
  if (CGContextRef context = mImageContext.mContext) {
    CGContextSaveGState(context);
    CGContextSetGrayFillColor(context, 0.0, 1.0);
    CGContextFillRect(context,
                      CGRectMake(0, 0, CGFloat(mImageContext.mImageWidth), CGFloat(mImageContext.mImageHeight)));
    CGContextRestoreGState(context);
  }
  mMovieGWorld_is_2vuy = false;
  mStillResent.output = nullptr;
  // The still is cleared to black as well, since the movie may draw straight into it and need not
  // cover it all.
  mStillBuffer.CopyPixelsFromColor(0, 128, 128);
  if (!url) {
    // Puts the black still on the output, provided the movie is the source.
    MovieFrameDrawn();
    return false;
  }
  // Drawing straight into the still buffer saves a conversion for each frame. If the movie does
  // not open that way, it is closed and tried with the ARGB canvas, which MovieFrameDrawn
  // converts.
  if (mStillBufferGWorld.IsConstructed() &&
      mMovieOffscreen.OpenURLForGWorld(url, mStillBufferGWorld, &mMovieOffscreenWorld)) {
    mMovieGWorld_is_2vuy = true;
  } else {
    mMovieOffscreen.Close();
    if (!mImageContext.mGWorld.IsConstructed() ||
        !mMovieOffscreen.OpenURLForGWorld(url, mImageContext.mGWorld, &mMovieOffscreenWorld))
      return false;
  }
  ApplyPlayState();
  return true;
}

// ---- preview

void QCamReflecter::RequestPreviewRedraw() {
  if (mCameraPreview && mCamView) mCamView->setNeedsDisplay(YES);
}

void QCamReflecter::UpdatePreview(int width, int height) {
  // Another view size needs a new sequence, and the current frame has to be drawn again at that
  // size, hence the dirty mark.
  if (HasFrameBuffer() && (!mDecompress_2vuy_to_ARGB.mSeqID || int(mPreviewContext.mImageWidth) != width ||
                           int(mPreviewContext.mImageHeight) != height)) {
    BeginPreviewDecompression(width, height);
    mPreviewSourceDirty = true;
  }
  if (!mPreviewSourceDirty) return;
  if (mDecompress_2vuy_to_ARGB.mSeqID && HasFrameBuffer()) {
    // A movie frame is read from the still buffer, a camera frame from the output, where it
    // already has its adjustments.
    if (mPreviewSource == kPreviewSourceMovie && mStillBuffer.HoldsItsRows()) {
      mDecompress_2vuy_to_ARGB.DecompressSequenceFrameS(reinterpret_cast<Ptr>(mStillBuffer._PixelData),
                                                        long(mStillBuffer._PixelDataSize), 0, nullptr, nullptr);
    } else if (mPreviewSource == kPreviewSourceCamera && mCamOutput) {
      Q_2vuy_buffer read;
      if (mCamOutput->GetReadBuffer(read) && read.HoldsItsRows())
        mDecompress_2vuy_to_ARGB.DecompressSequenceFrameS(reinterpret_cast<Ptr>(read._PixelData),
                                                          long(read._PixelDataSize), 0, nullptr, nullptr);
    }
  }
  mPreviewSourceDirty = false;
}

CGImageRef QCamReflecter::CopyPreviewImage() {
  // An image comes from the canvas at its own size, other sources from the context scaled to the
  // view. Null means there is nothing to show yet.
  if (mPreviewSource == kPreviewSourceImage) return mImageContext.IsComplete() ? mImageContext.ConstructCGImage(nullptr) : nullptr;
  return HasFrameBuffer() && mPreviewContext.IsComplete() ? mPreviewContext.ConstructCGImage(nullptr) : nullptr;
}

// ---- adjustments

void QCamReflecter::UpdateCameraCLUT() {
  if (!mCameraAdjustmentEnabled) {
    // One-to-one, because the low light path reads this table even when the adjustment is off.
    for (unsigned i = 0; i <= 255; ++i) mCameraCLUT.mTable[i] = static_cast<unsigned short>(i);
    return;
  }
  // Doubled, so the 0.5 that the constructor sets becomes a factor of 1.0.
  mCameraCLUT.mBrightness = 2.0f * mCameraBrightness;
  mCameraCLUT.mContrast = 2.0f * mCameraContrast;
  mCameraCLUT.mGamma = 2.0f * mCameraGamma;
  mCameraCLUT.SetBlackWhiteLevels(mCameraBlackLevel, mCameraWhiteLevel);
  mCameraCLUT.BuildTable();
}

void QCamReflecter::SetBrightness(float n) {
  // Kept while the adjustment is off too; the table takes it up when the adjustment is switched
  // on.
  mCameraBrightness = n;
  UpdateCameraCLUT();
}

void QCamReflecter::SetContrast(float n) {
  mCameraContrast = n;
  UpdateCameraCLUT();
}

void QCamReflecter::SetGamma(float n) {
  mCameraGamma = n;
  UpdateCameraCLUT();
}

void QCamReflecter::SetLevels(float black, float white) {
  mCameraBlackLevel = black;
  mCameraWhiteLevel = white;
  UpdateCameraCLUT();
}

void QCamReflecter::SetAdjustmentEnabled(bool on) {
  mCameraAdjustmentEnabled = on;
  if (VideoDigitizerComponent digitizer = DigitizerOf(mVideoChannel)) {
    // On sends the stored setting, off the value OnPrepared read from the camera.
    unsigned short saturation = on ? QCamDigitizerValue(mCameraSaturation) : mCameraDefaultSaturation;
    VDSetSaturation(digitizer, &saturation);
  }
  UpdateCameraCLUT();
}

void QCamReflecter::SetSaturation(float n) {
  mCameraSaturation = n;
  // Without a channel the value is only stored, and SetAdjustmentEnabled can send it later.
  if (!mVideoChannel) return;
  if (VideoDigitizerComponent digitizer = DigitizerOf(mVideoChannel)) {
    unsigned short saturation = QCamDigitizerValue(n);
    VDSetSaturation(digitizer, &saturation);
  }
  // An IIDC camera gets the plain value as a feature as well; for other digitizers this call
  // changes nothing.
  SetIIDCFeature(vdIIDCFeatureSaturation, n);
}

bool QCamReflecter::SetDigitizerContrast(float n) {
  VideoDigitizerComponent digitizer = DigitizerOf(mVideoChannel);
  if (!digitizer) return false;
  unsigned short value = QCamDigitizerValue(n);
  // False covers both a missing digitizer and one that refuses the value.
  return VDSetContrast(digitizer, &value) == noErr;
}

bool QCamReflecter::SetDigitizerBrightness(float n) {
  VideoDigitizerComponent digitizer = DigitizerOf(mVideoChannel);
  if (!digitizer) return false;
  unsigned short value = QCamDigitizerValue(n);
  return VDSetBrightness(digitizer, &value) == noErr;
}

// Reads the camera's current settings for the feature, changes the value in them and sends them
// back. A step runs only if the one before it succeeded, and the first error is returned.
OSErr QCamReflecter::SetIIDCFeature(OSType feature, float n) {
  VideoDigitizerComponent digitizer = DigitizerOf(mVideoChannel);
  if (!digitizer) return paramErr;
  ComponentDescription description{};
  OSErr status = GetComponentInfo(reinterpret_cast<Component>(digitizer), &description, nullptr, nullptr, nullptr);
  // Only IIDC cameras have features; any other digitizer is left alone.
  if (status != noErr || description.componentSubType != vdSubtypeIIDC) return status;
  QTAtomContainer container = nullptr;
  status = VDIIDCGetFeaturesForSpecifier(digitizer, feature, &container);
  if (status == noErr) status = QCamSetIIDCFeatureSettings(container, n);
  if (status == noErr) status = VDIIDCSetFeatures(digitizer, container);
  // Reached after a failed step too, so the container does not leak.
  if (container) QTDisposeAtomContainer(container);
  return status;
}

bool import_QCamReflecter() { return true; }
