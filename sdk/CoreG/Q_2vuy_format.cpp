/*
 * Translates between a frame format and a QuickTime image description, and tests whether a
 * buffer's memory fits its format. Reading starts from an empty record and takes the size first,
 * then the row bytes. Writing fills a new handle, attaches the extensions and hands it over last.
 * The buffer tests build on each other: the first looks only for zeros, the second adds signs and
 * sizes.
 */
#include "Q_2vuy_format.h"

#include <CoreX/CoreMachDebugLog.h>
#include <QuickTime/MacMemory.h>

#include <cstring>

bool Q_2vuy_format::IsValidPixelFormat(UInt32 pixelFormat) {
  return pixelFormat == kPixelFormat_2vuy || pixelFormat == kPixelFormat_yuvs;
}

bool Q_2vuy_format::ConstructFromImageDescription(const QImageDescription& description) {
  *this = Q_2vuy_format();
  const UInt32 codecType = description.GetCodecType();
  if (!IsValidPixelFormat(codecType)) return false;
  _PixelFormat = codecType;
  _Width = description.GetWidth();
  _Height = description.GetHeight();
  // Tight rows are the default: width 720 gives 1440. A positive extension value is taken as
  // given; HoldsItsRows rejects one below 2 x width.
  _RowBytes = 2 * size_t(_Width > 0 ? _Width : 0);
  SInt32 rowBytes = 0;
  if (description.GetExtension_S32(rowBytes, kRowBytesImageDescriptionExtension) == noErr && rowBytes > 0)
    _RowBytes = size_t(rowBytes);
  return true;
}

bool Q_2vuy_format::GetImageDescription(QImageDescription& description) const {
  ImageDescriptionHandle _desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  if (!_desc) return false;
  OSErr err;
  if (VERIFY_OSERR(err = MemError()) != noErr) {
    DisposeHandle(reinterpret_cast<Handle>(_desc));
    return false;
  }
  ImageDescription& d = **_desc;
  d.idSize = sizeof(ImageDescription);
  d.cType = _PixelFormat;
  d.version = 2;
  d.revisionLevel = 0;
  d.vendor = SInt32(kAppleCodecVendor);
  d.temporalQuality = 0;
  d.spatialQuality = codecLosslessQuality;
  d.width = _Width;
  d.height = _Height;
  d.hRes = 0x00480000;  // 72 dpi
  d.vRes = 0x00480000;
  // Counts tight rows, without padding. Even 32767 x 32767 x 2 = 2147352578 fits an SInt32.
  d.dataSize = SInt32(_Width) * SInt32(_Height) * 2;
  d.frameCount = 1;
  d.depth = 24;
  d.clutID = -1;

  FieldInfoImageDescriptionExtension2 fieldInfo = {1, 0};
  // From here on err is not tested, so an extension that cannot be set does not fail the method.
  VERIFY_OSERR(err = ICMImageDescriptionSetProperty(_desc, kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_FieldInfo, sizeof(FieldInfoImageDescriptionExtension2), &fieldInfo));
  CleanApertureImageDescriptionExtension cleanAperture = {UInt32(_Width), 1, UInt32(_Height), 1, 0, 1, 0, 1};
  VERIFY_OSERR(err = ICMImageDescriptionSetProperty(_desc, kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_CleanAperture, sizeof(CleanApertureImageDescriptionExtension), &cleanAperture));
  PixelAspectRatioImageDescriptionExtension pixelAspectRatio = {1, 1};
  VERIFY_OSERR(err = ICMImageDescriptionSetProperty(_desc, kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof(PixelAspectRatioImageDescriptionExtension), &pixelAspectRatio));

  description.Construct(_desc, false);
  return description.IsConstructed();
}

void Q_2vuy_format::DebugDump(const char*) const {}

bool Q_2vuy_buffer::IsComplete() const {
  return _PixelData && _PixelDataSize && _Width && _Height && _RowBytes;
}

bool Q_2vuy_buffer::HoldsItsRows() const {
  if (!IsComplete() || _Width < 0 || _Height < 0) return false;
  const size_t rowLength = 2 * size_t(_Width);
  if (_RowBytes < rowLength) return false;
  // The last row needs only its pixels, not its padding: 720 x 480 with 1472 row bytes needs 479 x
  // 1472 + 1440 = 706528 bytes. Comparing lastRow first keeps the subtraction below from wrapping.
  const size_t lastRow = size_t(_Height - 1) * _RowBytes;
  return lastRow <= _PixelDataSize && rowLength <= _PixelDataSize - lastRow;
}
