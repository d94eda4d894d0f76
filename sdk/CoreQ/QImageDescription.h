// An ImageDescription handle with an ownership flag and the typed extension reads and writes the
// system uses, above all the big-endian 'rowb' row-bytes extension.
#pragma once

#include <QuickTime/ImageCompression.h>

class QImageDescription {
public:
  QImageDescription() = default;
  // Borrows the handle.
  explicit QImageDescription(ImageDescriptionHandle hImageDescription);
  explicit QImageDescription(PixMapHandle pixMap);
  explicit QImageDescription(OSType effectType);
  // Copies own an independent copy of the other's handle.
  QImageDescription(const QImageDescription& other);
  QImageDescription& operator=(const QImageDescription& other);
  ~QImageDescription();

  // Disposes the handle when owned; then empty.
  void Dispose();
  bool Construct(ImageDescriptionHandle hImageDescription, bool fOwnDispose);
  // A description of the PixMap's pixels, owned, carrying the PixMap's row bytes.
  bool Construct(PixMapHandle pixMap);
  bool Construct(OSType effectType);
  bool ConstructCopy(ImageDescriptionHandle hImageDescription);

  ImageDescriptionHandle GetHandle() const { return mHandle; }
  bool IsConstructed() const { return mHandle != nullptr; }
  bool OwnsHandle() const { return mfOwnDispose; }

  SInt16 GetWidth() const;
  SInt16 GetHeight() const;
  Point Dimensions() const;  // {height, width}
  bool GetBounds(Rect& outBounds) const;
  UInt32 GetCodecType() const;
  bool SetWidthHeight(SInt16 width, SInt16 height);
  bool SetWidthHeight(Point dimensions);
  SInt16 BitDepth() const;
  SInt32 DataSize() const;

  // For YUV 4:2:2 codec types: dataSize / height, or 2 x width without a data size.
  bool GetRowBytesFromDataSize(SInt32& outRowBytes) const;

  // The caller disposes the returned handle.
  OSErr GetImageDescriptionExtension(Handle& outExtension, OSType type, long index) const;
  // Copies an extension of exactly `in_data_size` bytes; any other size is refused (paramErr)
  // and the buffer stays zero.
  OSErr GetImageDescriptionExtension(void* outBuffer, size_t in_data_size, OSType type, long index) const;

  bool GetExtension_gama(Fixed& outGamma, long index = 1) const;
  bool GetExtension_fiel(FieldInfoImageDescriptionExtension2& outField, long index = 1) const;
  bool GetExtension_clap(CleanApertureImageDescriptionExtension& outClap, long index = 1) const;
  bool GetExtension_pasp(PixelAspectRatioImageDescriptionExtension& outPasp, long index = 1) const;
  bool GetExtension_nclc(NCLCColorInfoImageDescriptionExtension& outNclc, long index = 1) const;
  bool GetExtension_cspc(OSType& outColorSpace, long index = 1) const;
  // The 'rowb' extension, else the row bytes that follow from the data size.
  bool GetExtension_rowb(SInt32& outRowBytes, long index = 1) const;
  OSErr GetExtension_S32(SInt32& outValue, OSType type, long index = 1) const;
  OSErr GetExtension_U32(UInt32& outValue, OSType type, long index = 1) const;

  OSErr AddImageDescriptionExtension(Handle extension, OSType type);
  OSErr AddImageDescriptionExtension(const void* data, size_t size, OSType type);
  OSErr AddImageDescriptionExtension_S32(SInt32 value, OSType type);
  OSErr AddImageDescriptionExtension_U32(UInt32 value, OSType type);
  // Adds 'rowb' unless the row bytes can already be read.
  bool AddExtension_rowb(SInt32 rowBytes);

  bool GetFirstExtensionType(OSType& outType) const;
  bool GetNextExtensionType(OSType& ioType) const;

  void DebugDump(const char* label, bool verbose) const;

private:
  ImageDescriptionHandle mHandle = nullptr;
  bool mfOwnDispose = false;
};
