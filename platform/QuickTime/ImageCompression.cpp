/*
 * Builds image descriptions and edits the extensions stored behind their fixed record. Each
 * extension is an atom: a big-endian size that counts its own 8-byte header, a type, then the
 * data; idSize covers the record and its atoms. Readers check the handle with DescriptionSize,
 * list the atoms and pick one by type and index, while changes go through AppendAtom and
 * RemoveAtom, which keep idSize and the handle's size in step. The property calls sit on top: a
 * property is the atom whose type is the property's ID, its words swapped between host and
 * big-endian order.
 */
#include "ImageCompression.h"

#include "FixMath.h"

#include <cstring>
#include <vector>

namespace {

constexpr long kRecordSize = sizeof(ImageDescription);
constexpr OSStatus kPropertyNotSupported = -2195;  // kQTPropertyNotSupportedErr
constexpr long kAtomHeaderSize = 8;

// Reading single bytes works at any alignment, which matters because an atom may start at any
// offset, and on hosts of either byte order.
UInt32 LoadBE32(const void* p) {
  const auto* b = static_cast<const UInt8*>(p);
  return UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | UInt32(b[3]);
}

void StoreBE32(void* p, UInt32 v) {
  auto* b = static_cast<UInt8*>(p);
  b[0] = UInt8(v >> 24);
  b[1] = UInt8(v >> 16);
  b[2] = UInt8(v >> 8);
  b[3] = UInt8(v);
}

// The record's extent (idSize) when the handle holds a well-formed description, else 0.
long DescriptionSize(ImageDescriptionHandle desc) {
  if (!desc || !*desc) return 0;
  const long handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  const long idSize = (**desc).idSize;
  // A handle may be longer than idSize; the bytes after the description are allowed, and
  // AppendAtom and RemoveAtom preserve them.
  return handleSize >= kRecordSize && idSize >= kRecordSize && idSize <= handleSize ? idSize : 0;
}

// Holds offsets, not pointers, because a handle's block can move when it is resized. A list of
// atoms is out of date once one is added or removed.
struct Atom {
  long offset;  // of the header
  long dataSize;
  OSType type;
};

// The extensions in order; a malformed atom ends the list.
std::vector<Atom> Atoms(ImageDescriptionHandle desc) {
  std::vector<Atom> atoms;
  const long idSize = DescriptionSize(desc);
  // The handle is dereferenced whatever the size was, so callers check DescriptionSize first.
  const char* base = reinterpret_cast<const char*>(*desc);
  for (long offset = kRecordSize; offset + kAtomHeaderSize <= idSize;) {
    const long size = long(LoadBE32(base + offset));
    // A size below 8 could not hold the header, and 0 would keep the loop in place for ever; a
    // size beyond the bytes left would reach outside the description. With 20 bytes left, 12 is
    // accepted and the next atom starts with 8 left.
    if (size < kAtomHeaderSize || size > idSize - offset) break;
    atoms.push_back(Atom{offset, size - kAtomHeaderSize, LoadBE32(base + offset + 4)});
    offset += size;
  }
  return atoms;
}

// The index counts from 1 among atoms of the same type. The result points into the vector, which
// must outlive it.
const Atom* FindAtom(const std::vector<Atom>& atoms, OSType type, long index) {
  if (index < 1) return nullptr;
  for (const Atom& atom : atoms)
    if (atom.type == type && --index == 0) return &atom;
  return nullptr;
}

// Adds the atom at the end of the description even when one of that type exists. The data must not
// lie inside the description, whose block may move. Type 0 is refused because
// GetNextImageDescriptionExtensionType uses 0 for the start and the end of its walk.
OSErr AppendAtom(ImageDescriptionHandle desc, OSType type, const void* data, long size) {
  const long idSize = DescriptionSize(desc);
  if (!idSize || size < 0 || (!data && size > 0) || type == 0) return paramErr;
  Handle h = reinterpret_cast<Handle>(desc);
  const long handleSize = GetHandleSize(h);
  const long atomSize = kAtomHeaderSize + size;
  // Growing comes first, so when memory is short the description is still unchanged.
  SetHandleSize(h, handleSize + atomSize);
  if (const OSErr err = MemError()) return err;
  // Read after the resize, which may have moved the block.
  char* base = *h;
  // Makes room by moving the bytes beyond idSize. With a handle of 120 bytes, an idSize of 100 and
  // 4 bytes of data, the atom takes 12, the last 20 bytes move from 100 to 112, and idSize becomes
  // 112.
  std::memmove(base + idSize + atomSize, base + idSize, size_t(handleSize - idSize));
  StoreBE32(base + idSize, UInt32(atomSize));
  StoreBE32(base + idSize + 4, type);
  if (size > 0) std::memcpy(base + idSize + kAtomHeaderSize, data, size_t(size));
  (**desc).idSize = SInt32(idSize + atomSize);
  return noErr;
}

// The atom must come from a list made since the description last changed, as its offset is used
// unchecked.
void RemoveAtom(ImageDescriptionHandle desc, const Atom& atom) {
  Handle h = reinterpret_cast<Handle>(desc);
  const long handleSize = GetHandleSize(h);
  const long atomSize = kAtomHeaderSize + atom.dataSize;
  char* base = *h;
  // The tail closes the gap before the handle shrinks; the other order would cut off its last
  // bytes.
  std::memmove(base + atom.offset, base + atom.offset + atomSize, size_t(handleSize - atom.offset - atomSize));
  (**desc).idSize -= SInt32(atomSize);
  SetHandleSize(h, handleSize - atomSize);
}

// Property values are host-order records of 32-bit words (but field info, which is bytes).
struct PropertyShape {
  QTPropertyID id;
  long size;
  bool words;
};

// Null for another property class or an unlisted ID, which the callers report as
// kPropertyNotSupported.
const PropertyShape* ShapeOf(QTPropertyClass propClass, QTPropertyID propID) {
  static const PropertyShape kShapes[] = {
      {kICMImageDescriptionPropertyID_FieldInfo, sizeof(FieldInfoImageDescriptionExtension2), false},
      {kICMImageDescriptionPropertyID_CleanAperture, sizeof(CleanApertureImageDescriptionExtension), true},
      {kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof(PixelAspectRatioImageDescriptionExtension), true},
      {kICMImageDescriptionPropertyID_GammaLevel, sizeof(Fixed), true},
      {kICMImageDescriptionPropertyID_RowBytes, sizeof(SInt32), true},
  };
  if (propClass != kQTPropertyClass_ImageDescription) return nullptr;
  for (const auto& shape : kShapes)
    if (shape.id == propID) return &shape;
  return nullptr;
}

// Words are copied with memcpy because neither side need be aligned. Sizes are meant to be
// multiples of 4, as an odd remainder is not copied. A row length of 1280 is stored as the bytes
// 00 00 05 00.
void SwapWords(const void* in, void* out, long size, bool toBigEndian) {
  for (long i = 0; i + 4 <= size; i += 4) {
    UInt32 word;
    std::memcpy(&word, static_cast<const char*>(in) + i, 4);
    if (toBigEndian) {
      StoreBE32(static_cast<char*>(out) + i, word);
    } else {
      word = LoadBE32(static_cast<const char*>(in) + i);
      std::memcpy(static_cast<char*>(out) + i, &word, 4);
    }
  }
}

bool IsYUV422(OSType format) {
  return format == k2vuyPixelFormat || format == kYUVSPixelFormat || format == kYUVUPixelFormat ||
         format == kUYVY422PixelFormat || format == kYVYU422PixelFormat;
}

// The caller owns the handle. Fields not set here are zero, among them the codec type, the size
// and the depth, which are left to the callers.
OSErr NewDescription(ImageDescriptionHandle* idh) {
  if (!idh) return paramErr;
  *idh = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(kRecordSize));
  if (!*idh) return memFullErr;
  ImageDescription& d = ***idh;
  d.idSize = kRecordSize;
  d.version = 2;
  d.vendor = SInt32(kAppleCodecVendor);
  d.spatialQuality = codecLosslessQuality;
  d.hRes = d.vRes = Long2Fix(72);
  d.frameCount = 1;
  d.clutID = -1;
  return noErr;
}

}  // namespace

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, long idType) {
  if (!extension) return paramErr;
  // The extension may be the description itself: copy before the description grows.
  const long size = GetHandleSize(extension);
  std::vector<char> bytes(*extension, *extension + size);
  return AppendAtom(desc, OSType(idType), bytes.data(), size);
}

// Gives the caller a new handle with the data alone, without the atom's header.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, long idType, long index) {
  if (!extension) return paramErr;
  *extension = nullptr;
  if (!DescriptionSize(desc)) return paramErr;
  const auto atoms = Atoms(desc);
  const Atom* atom = FindAtom(atoms, OSType(idType), index);
  if (!atom) return codecExtensionNotFoundErr;
  return PtrToHand(reinterpret_cast<const char*>(*desc) + atom->offset + kAtomHeaderSize, extension, atom->dataSize);
}

OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, long idType, long index) {
  if (!DescriptionSize(desc)) return paramErr;
  const auto atoms = Atoms(desc);
  const Atom* atom = FindAtom(atoms, OSType(idType), index);
  if (!atom) return codecExtensionNotFoundErr;
  // Later atoms of the same type move up by one: the former second is then found at index 1.
  RemoveAtom(desc, *atom);
  return noErr;
}

OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, long idType, long* count) {
  if (!count) return paramErr;
  *count = 0;
  if (!DescriptionSize(desc)) return paramErr;
  for (const Atom& atom : Atoms(desc))
    if (atom.type == OSType(idType)) ++*count;
  return noErr;
}

// Walks the distinct types in the order they first appear: 0 asks for the first, and 0 comes back
// after the last. Atoms 'gama', 'pasp', 'gama' give 'gama', then 'pasp', then 0.
OSErr GetNextImageDescriptionExtensionType(ImageDescriptionHandle desc, long* idType) {
  if (!idType) return paramErr;
  if (!DescriptionSize(desc)) return paramErr;
  std::vector<OSType> types;
  for (const Atom& atom : Atoms(desc)) {
    bool seen = false;
    for (OSType t : types) seen = seen || t == atom.type;
    if (!seen) types.push_back(atom.type);
  }
  OSType next = 0;
  if (*idType == 0) {
    next = types.empty() ? 0 : types.front();
  } else {
    // Writing i + 1 < size() keeps an empty list from wrapping below zero. A type that is last or
    // not present leaves next at 0.
    for (size_t i = 0; i + 1 < types.size(); ++i)
      if (types[i] == OSType(*idType)) next = types[i + 1];
  }
  *idType = long(next);
  return noErr;
}

// Tells whether a property is supported and how large it is, not whether this description has it.
OSStatus ICMImageDescriptionGetPropertyInfo(ImageDescriptionHandle desc, QTPropertyClass propClass,
                                            QTPropertyID propID, QTPropertyValueType* propType,
                                            ByteCount* propValueSize, UInt32* propertyFlags) {
  if (!DescriptionSize(desc)) return paramErr;
  const PropertyShape* shape = ShapeOf(propClass, propID);
  if (!shape) return kPropertyNotSupported;
  if (propType) *propType = propID;
  if (propValueSize) *propValueSize = ByteCount(shape->size);
  if (propertyFlags) *propertyFlags = 3;  // readable and writable
  return noErr;
}

OSStatus ICMImageDescriptionGetProperty(ImageDescriptionHandle desc, QTPropertyClass propClass, QTPropertyID propID,
                                        ByteCount propValueSize, QTPropertyValuePtr propValueAddress,
                                        ByteCount* sizeUsed) {
  if (sizeUsed) *sizeUsed = 0;
  if (!DescriptionSize(desc)) return paramErr;
  const PropertyShape* shape = ShapeOf(propClass, propID);
  if (!shape) return kPropertyNotSupported;
  if (!propValueAddress || propValueSize < ByteCount(shape->size)) return paramErr;
  const auto atoms = Atoms(desc);
  const Atom* atom = FindAtom(atoms, propID, 1);
  if (!atom) return codecExtensionNotFoundErr;
  // The caller's buffer may be larger than the property, but the stored atom must have its exact
  // size, or the fixed-size copy below would take in bytes that are not its own.
  if (atom->dataSize != shape->size) return paramErr;
  const char* data = reinterpret_cast<const char*>(*desc) + atom->offset + kAtomHeaderSize;
  if (shape->words)
    SwapWords(data, propValueAddress, shape->size, false);
  else
    std::memcpy(propValueAddress, data, size_t(shape->size));
  if (sizeUsed) *sizeUsed = ByteCount(shape->size);
  return noErr;
}

OSStatus ICMImageDescriptionSetProperty(ImageDescriptionHandle desc, QTPropertyClass propClass, QTPropertyID propID,
                                        ByteCount propValueSize, ConstQTPropertyValuePtr propValueAddress) {
  if (!DescriptionSize(desc)) return paramErr;
  const PropertyShape* shape = ShapeOf(propClass, propID);
  if (!shape) return kPropertyNotSupported;
  if (!propValueAddress || propValueSize != ByteCount(shape->size)) return paramErr;
  char stored[sizeof(CleanApertureImageDescriptionExtension)];  // the largest property
  if (shape->size > long(sizeof stored)) return paramErr;
  // The value is converted into the local buffer before anything is removed, so the caller's
  // pointer is no longer needed once the description changes.
  if (shape->words)
    SwapWords(propValueAddress, stored, shape->size, true);
  else
    std::memcpy(stored, propValueAddress, size_t(shape->size));
  // Each pass removes the first atom of this type, so duplicates go too and just the new one
  // remains after the append.
  while (RemoveImageDescriptionExtension(desc, long(propID), 1) == noErr) {
  }
  return AppendAtom(desc, propID, stored, shape->size);
}

OSErr MakeImageDescriptionForPixMap(PixMapHandle pixmap, ImageDescriptionHandle* idh) {
  if (idh) *idh = nullptr;
  if (!pixmap || !*pixmap || !idh) return paramErr;
  const PixMap& pm = **pixmap;
  if (const OSErr err = NewDescription(idh)) return err;
  ImageDescription& d = ***idh;
  // A pixel map without a pixel format is named by its depth, so 32 bits gives the type 32, which
  // is k32ARGBPixelFormat.
  const OSType format = pm.pixelFormat ? pm.pixelFormat : OSType(pm.pixelSize);
  d.cType = format;
  d.width = SInt16(pm.bounds.right - pm.bounds.left);
  d.height = SInt16(pm.bounds.bottom - pm.bounds.top);
  // A type below 64 is itself the depth. YUV 4:2:2 is described as 24 although it stores 16 bits
  // per pixel.
  d.depth = SInt16(format < 64 ? format : IsYUV422(format) ? 24 : pm.pixelSize);
  // Counts whole rows with their padding, from which a decompression sequence can recover the row
  // length of YUV 4:2:2 by dividing by the height.
  d.dataSize = SInt32(GetPixRowBytes(pixmap) * d.height);
  return noErr;
}

// Sets the type alone: width and height stay 0, so DecompressSequenceBegin answers
// badImageDescription for such a description.
OSErr MakeImageDescriptionForEffect(OSType effectType, ImageDescriptionHandle* idh) {
  if (idh) *idh = nullptr;
  if (!idh || effectType == 0) return paramErr;
  if (const OSErr err = NewDescription(idh)) return err;
  (***idh).cType = effectType;
  return noErr;
}
