/*
 * Holds an image description handle, owned or borrowed, and reads and writes the extensions
 * attached to it. The Construct overloads end in the one taking a handle and an ownership flag,
 * and Dispose frees the handle only when that flag is set. Typed reads pass through the fixed-size
 * buffer read, which fetches a temporary handle, checks its size, copies it out and disposes it.
 * Integers are also converted from and to big-endian bytes on the way. Row bytes come from the
 * 'rowb' extension or, failing that, are worked out from the data size or width.
 */
#include "QImageDescription.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstring>

namespace {

// Zero cannot name an extension, since GetNextExtensionType uses it both to start a walk and to
// mark its end.
constexpr OSType kInvalidTypeId = 0;

// Gives the same value on either host byte order: bytes 00 00 05 A0 make 1440. Each byte is
// widened before its shift, so a first byte of 0x80 or more does not run into the sign bit of an
// int.
UInt32 FromBigEndian(const UInt8 bytes[4]) {
  return UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | UInt32(bytes[3]);
}

// The codec types for which GetRowBytesFromDataSize gives an answer, counting two bytes per pixel.
bool IsYUV422(UInt32 codecType) {
  return codecType == '2vuy' || codecType == 'UYVY' || codecType == 'YVYU' || codecType == 'yuvs' ||
         codecType == 'yuvu';
}

// Locks a handle that is not locked for as long as it lives, then puts its state back.
class HandleLock {
public:
  explicit HandleLock(Handle h) : mHandle(h), mState(HGetState(h)) {
    if (!(mState & kHandleLockedMask)) HLock(mHandle);
  }
  ~HandleLock() { HSetState(mHandle, mState); }
  size_t HandleSizeBytes() const { return size_t(GetHandleSize(mHandle)); }

private:
  Handle mHandle;
  SInt8 mState;
};

}  // namespace

// The handle must stay valid for as long as this object uses it.
QImageDescription::QImageDescription(ImageDescriptionHandle hImageDescription) { Construct(hImageDescription, false); }
QImageDescription::QImageDescription(PixMapHandle pixMap) { VERIFY(Construct(pixMap)); }
QImageDescription::QImageDescription(OSType effectType) { VERIFY(Construct(effectType)); }

QImageDescription::QImageDescription(const QImageDescription& other) {
  if (other.mHandle) ConstructCopy(other.mHandle);
}

// If the copy fails, the old description stays, because ConstructCopy disposes it only once the
// new handle exists. The result of copying a borrowed handle is owned.
QImageDescription& QImageDescription::operator=(const QImageDescription& other) {
  if (this != &other) {
    if (other.mHandle)
      ConstructCopy(other.mHandle);
    else
      Dispose();
  }
  return *this;
}

QImageDescription::~QImageDescription() { Dispose(); }

void QImageDescription::Dispose() {
  if (mHandle && mfOwnDispose) DisposeHandle(reinterpret_cast<Handle>(mHandle));
  mHandle = nullptr;
  mfOwnDispose = false;
}

bool QImageDescription::Construct(ImageDescriptionHandle hImageDescription, bool fOwnDispose) {
  if (hImageDescription && hImageDescription == mHandle) {  // taking over what we hold: nothing to dispose
    // Only the flag changes; going on to Dispose could free the very handle being taken over.
    // Passing false for a handle owned so far leaves its disposal to the caller.
    mfOwnDispose = mHandle && fOwnDispose;
    return mHandle != nullptr;
  }
  Dispose();
  // The old description is gone by now, so a null handle leaves the object empty.
  if (!VERIFY(mHandle = hImageDescription)) return false;
  mfOwnDispose = fOwnDispose;
  return true;
}

bool QImageDescription::Construct(PixMapHandle pixMap) {
  Dispose();
  ImageDescriptionHandle description = nullptr;
  OSErr err;
  if (VERIFY_OSERR(err = MakeImageDescriptionForPixMap(pixMap, &description)) != noErr) return false;
  Construct(description, true);
  SInt32 rowBytes = 0;
  // Adds 'rowb' only when no row bytes can be read, as for a codec type outside the 4:2:2 list
  // with no such extension. The result tells whether a description exists, not whether this
  // addition worked.
  if (!GetExtension_rowb(rowBytes))
    VERIFY_OSERR(err = AddImageDescriptionExtension_S32(SInt32(GetPixRowBytes(pixMap)), 'rowb'));
  return mHandle != nullptr;
}

bool QImageDescription::Construct(OSType effectType) {
  Dispose();
  ImageDescriptionHandle description = nullptr;
  OSErr err;
  if (VERIFY_OSERR(err = MakeImageDescriptionForEffect(effectType, &description)) != noErr) return false;
  return Construct(description, true);
}

bool QImageDescription::ConstructCopy(ImageDescriptionHandle hImageDescription) {
  if (!VERIFY(hImageDescription)) return false;
  // HandToHand replaces the handle in this variable with a new one, so the source is left alone.
  Handle copy = reinterpret_cast<Handle>(hImageDescription);
  OSErr err;
  if (VERIFY_OSERR(err = HandToHand(&copy)) != noErr) return false;
  Dispose();  // after the copy: the source may be our own handle
  return Construct(reinterpret_cast<ImageDescriptionHandle>(copy), true);
}

SInt16 QImageDescription::GetWidth() const { return mHandle ? (**mHandle).width : 0; }
SInt16 QImageDescription::GetHeight() const { return mHandle ? (**mHandle).height : 0; }
Point QImageDescription::Dimensions() const { return Point{GetHeight(), GetWidth()}; }

bool QImageDescription::GetBounds(Rect& outBounds) const {
  outBounds = Rect{0, 0, GetHeight(), GetWidth()};
  return mHandle != nullptr;
}

UInt32 QImageDescription::GetCodecType() const { return mHandle ? (**mHandle).cType : 0; }

// Writes into the handle itself, so the owner of a borrowed description sees the change. The data
// size is left as it was.
bool QImageDescription::SetWidthHeight(SInt16 width, SInt16 height) {
  if (!VERIFY(mHandle)) return false;
  (**mHandle).width = width;
  (**mHandle).height = height;
  return true;
}

bool QImageDescription::SetWidthHeight(Point dimensions) { return SetWidthHeight(dimensions.h, dimensions.v); }

SInt16 QImageDescription::BitDepth() const { return VERIFY(mHandle) ? (**mHandle).depth : 0; }
SInt32 QImageDescription::DataSize() const { return VERIFY(mHandle) ? (**mHandle).dataSize : 0; }

bool QImageDescription::GetRowBytesFromDataSize(SInt32& outRowBytes) const {
  if (!mHandle || !IsYUV422(GetCodecType())) return false;
  const SInt32 dataSize = (**mHandle).dataSize;
  const SInt16 height = (**mHandle).height, width = (**mHandle).width;
  // A description from a driver or a file may carry no height: nothing follows from it then.
  if (dataSize != 0) {
    if (height <= 0) return false;
    // Padding is included: 737280 bytes over 480 rows give 1536, although 720 pixels need only
    // 1440.
    outRowBytes = dataSize / height;
  } else {
    // Without a data size the rows are taken as unpadded: width 720 gives 1440.
    outRowBytes = SInt32(width) * 2;
  }
  return true;
}

OSErr QImageDescription::GetImageDescriptionExtension(Handle& outExtension, OSType type, long index) const {
  outExtension = nullptr;
  if (!VERIFY(mHandle)) return paramErr;
  OSErr err = ::GetImageDescriptionExtension(mHandle, &outExtension, long(type), index);
  // An absent extension is an ordinary answer for optional data, so it returns before
  // VERIFY_OSERR.
  if (err == codecExtensionNotFoundErr) return err;
  // Makes noErr guarantee a real handle, which the buffer overload relies on when it locks and
  // reads it.
  if (err == noErr && !outExtension) err = -1;
  VERIFY_OSERR(err);
  return err;
}

OSErr QImageDescription::GetImageDescriptionExtension(void* outBuffer, size_t in_data_size, OSType type,
                                                      long index) const {
  std::memset(outBuffer, 0, in_data_size);
  Handle extension = nullptr;
  OSErr err = GetImageDescriptionExtension(extension, type, index);
  if (err != noErr) return err;
  {
    // The lock keeps the block from moving during the copy. Its scope must close before
    // DisposeHandle, because its destructor still sets the state of the handle.
    HandleLock lock(extension);
    if (VERIFY(in_data_size==lock.HandleSizeBytes()))
      std::memcpy(outBuffer, *extension, in_data_size);
    else
      err = paramErr;  // a wrong size is a failed read, so the caller does not take zeros as a value
  }
  DisposeHandle(extension);
  return err;
}

// This and the four structure reads below copy the bytes as stored, with no change of byte order.
// After a failure the output is zeroed.
bool QImageDescription::GetExtension_gama(Fixed& outGamma, long index) const {
  return GetImageDescriptionExtension(&outGamma, sizeof outGamma, 'gama', index) == noErr;
}
bool QImageDescription::GetExtension_fiel(FieldInfoImageDescriptionExtension2& outField, long index) const {
  return GetImageDescriptionExtension(&outField, sizeof outField, 'fiel', index) == noErr;
}
bool QImageDescription::GetExtension_clap(CleanApertureImageDescriptionExtension& outClap, long index) const {
  return GetImageDescriptionExtension(&outClap, sizeof outClap, 'clap', index) == noErr;
}
bool QImageDescription::GetExtension_pasp(PixelAspectRatioImageDescriptionExtension& outPasp, long index) const {
  return GetImageDescriptionExtension(&outPasp, sizeof outPasp, 'pasp', index) == noErr;
}
bool QImageDescription::GetExtension_nclc(NCLCColorInfoImageDescriptionExtension& outNclc, long index) const {
  return GetImageDescriptionExtension(&outNclc, sizeof outNclc, 'nclc', index) == noErr;
}
// Unlike the structure reads, this leaves the output untouched on failure, as do the S32 and U32
// reads.
bool QImageDescription::GetExtension_cspc(OSType& outColorSpace, long index) const {
  UInt32 value = 0;
  const bool fOk = GetExtension_U32(value, 'cspc', index) == noErr;
  if (fOk) outColorSpace = value;
  return fOk;
}

bool QImageDescription::GetExtension_rowb(SInt32& outRowBytes, long index) const {
  // Testing mHandle first lets an empty object return false without reaching a VERIFY. A 'rowb' of
  // the wrong size counts as a failed read and also falls through to the derived value.
  if (mHandle && GetExtension_S32(outRowBytes, 'rowb', index) == noErr) return true;
  return GetRowBytesFromDataSize(outRowBytes);
}

OSErr QImageDescription::GetExtension_S32(SInt32& outValue, OSType type, long index) const {
  UInt32 value = 0;
  const OSErr err = GetExtension_U32(value, type, index);
  // The bit pattern is kept, so bytes FF FF FF FF read as -1.
  if (err == noErr) outValue = SInt32(value);
  return err;
}

OSErr QImageDescription::GetExtension_U32(UInt32& outValue, OSType type, long index) const {
  UInt8 bytes[4];
  const OSErr err = GetImageDescriptionExtension(bytes, sizeof bytes, type, index);
  if (err == noErr) outValue = FromBigEndian(bytes);
  return err;
}

// The extension handle remains the caller's to dispose, on success and on failure.
OSErr QImageDescription::AddImageDescriptionExtension(Handle extension, OSType type) {
  if (!VERIFY(extension) || type == kInvalidTypeId || !VERIFY(mHandle)) return paramErr;
  OSErr err;
  VERIFY_OSERR(err = ::AddImageDescriptionExtension(mHandle, extension, long(type)));
  return err;
}

OSErr QImageDescription::AddImageDescriptionExtension(const void* data, size_t size, OSType type) {
  if (!VERIFY(type != kInvalidTypeId)) return paramErr;
  Handle extension = nullptr;
  OSErr err;
  if (VERIFY_OSERR(err = PtrToHand(data, &extension, long(size))) != noErr) return err;
  err = AddImageDescriptionExtension(extension, type);
  // Runs whether or not the addition worked, since the temporary handle made by PtrToHand belongs
  // to this method.
  DisposeHandle(extension);
  return err;
}

OSErr QImageDescription::AddImageDescriptionExtension_U32(UInt32 value, OSType type) {
  // The inverse of FromBigEndian: 1440 is stored as 00 00 05 A0.
  const UInt8 bigEndian[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  return AddImageDescriptionExtension(bigEndian, sizeof bigEndian, type);
}

OSErr QImageDescription::AddImageDescriptionExtension_S32(SInt32 value, OSType type) {
  return AddImageDescriptionExtension_U32(UInt32(value), type);
}

bool QImageDescription::AddExtension_rowb(SInt32 rowBytes) {
  SInt32 existing = 0;
  // A readable value wins even if it differs from rowBytes: with 1440 already there, asking for
  // 1536 returns true and changes nothing.
  if (GetExtension_rowb(existing)) return true;
  return AddImageDescriptionExtension_S32(rowBytes, 'rowb') == noErr;
}

bool QImageDescription::GetFirstExtensionType(OSType& outType) const {
  outType = 0;
  return GetNextExtensionType(outType);
}

// To walk all types, start with GetFirstExtensionType and pass each result back in until this
// returns false; the type found last selects the next one.
bool QImageDescription::GetNextExtensionType(OSType& ioType) const {
  if (!VERIFY(mHandle)) return false;
  long type = long(ioType);
  const OSErr err = GetNextImageDescriptionExtensionType(mHandle, &type);
  ioType = OSType(type);
  return err == noErr && type != 0;
}

void QImageDescription::DebugDump(const char* label, bool) const {
  // Prints the handle's address, not the contents; a null label becomes empty text because %s
  // needs a string.
  CoreMachDebugLog("QImageDescription: %s (%08lx)\n", label ? label : "", reinterpret_cast<unsigned long>(mHandle));
}
