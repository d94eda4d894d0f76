// Image descriptions of the Image Compression Manager.
// An ImageDescriptionHandle is a Memory Manager handle: the 86-byte record below (fields in host byte
// order), followed by its extensions as atoms {size, type, data} whose size and type are big-endian and
// whose data is kept byte for byte as given. idSize counts the record and all its extensions.
#pragma once

#include "Components.h"
#include "QDOffscreen.h"

#include <CarbonCore/MacErrors.h>

typedef OSType CodecType;
typedef OSType QTPropertyClass;
typedef OSType QTPropertyID;
typedef OSType QTPropertyValueType;
typedef void* QTPropertyValuePtr;
typedef const void* ConstQTPropertyValuePtr;

#pragma pack(push, 2)
struct ImageDescription {
  SInt32 idSize;
  CodecType cType;
  SInt32 resvd1;
  SInt16 resvd2;
  SInt16 dataRefIndex;
  SInt16 version;
  SInt16 revisionLevel;
  SInt32 vendor;
  UInt32 temporalQuality;
  UInt32 spatialQuality;
  SInt16 width;
  SInt16 height;
  Fixed hRes;
  Fixed vRes;
  SInt32 dataSize;
  SInt16 frameCount;
  Str31 name;
  SInt16 depth;
  SInt16 clutID;
};

struct FieldInfoImageDescriptionExtension2 {
  UInt8 fields;
  UInt8 detail;
};

struct CleanApertureImageDescriptionExtension {
  UInt32 cleanApertureWidthN;
  UInt32 cleanApertureWidthD;
  UInt32 cleanApertureHeightN;
  UInt32 cleanApertureHeightD;
  SInt32 horizOffN;
  UInt32 horizOffD;
  SInt32 vertOffN;
  UInt32 vertOffD;
};

struct PixelAspectRatioImageDescriptionExtension {
  UInt32 hSpacing;
  UInt32 vSpacing;
};

struct NCLCColorInfoImageDescriptionExtension {
  OSType colorParamType;
  UInt16 primaries;
  UInt16 transferFunction;
  UInt16 matrix;
};
#pragma pack(pop)

static_assert(sizeof(ImageDescription) == 86, "the QuickTime image description record is 86 bytes");
static_assert(sizeof(CleanApertureImageDescriptionExtension) == 32);
static_assert(sizeof(NCLCColorInfoImageDescriptionExtension) == 10);

typedef ImageDescription* ImageDescriptionPtr;
typedef ImageDescriptionPtr* ImageDescriptionHandle;

enum : OSType {
  kRawCodecType = 'raw ',
  k422YpCbCr8CodecType = '2vuy',
  kComponentVideoCodecType = 'yuv2',
  kComponentVideoSigned = 'yuvu',
  kComponentVideoUnsigned = 'yuvs',
  kJPEGCodecType = 'jpeg',
  kPNGCodecType = 'png ',
  kAppleCodecVendor = 'appl',
};

enum : UInt32 {
  codecMinQuality = 0x000,
  codecLowQuality = 0x100,
  codecNormalQuality = 0x200,
  codecHighQuality = 0x300,
  codecMaxQuality = 0x3FF,
  codecLosslessQuality = 0x400,
};

enum : OSType {
  kFieldInfoImageDescriptionExtension = 'fiel',
  kCleanApertureImageDescriptionExtension = 'clap',
  kPixelAspectRatioImageDescriptionExtension = 'pasp',
  kColorInfoImageDescriptionExtension = 'colr',
  kGammaLevelImageDescriptionExtension = 'gama',
  kRowBytesImageDescriptionExtension = 'rowb',
};

enum : OSType {
  kQTPropertyClass_ImageDescription = 'idsc',
  kICMImageDescriptionPropertyID_FieldInfo = 'fiel',          // FieldInfoImageDescriptionExtension2
  kICMImageDescriptionPropertyID_CleanAperture = 'clap',      // CleanApertureImageDescriptionExtension
  kICMImageDescriptionPropertyID_PixelAspectRatio = 'pasp',   // PixelAspectRatioImageDescriptionExtension
  kICMImageDescriptionPropertyID_GammaLevel = 'gama',         // Fixed
  kICMImageDescriptionPropertyID_RowBytes = 'rowb',           // SInt32
};

// Extensions: index 1 is the first extension of a type. The caller disposes handles it is given.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, long idType);
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, long idType, long index);
OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, long idType, long index);
OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, long idType, long* count);
// The extension type that follows *idType in order of first appearance (0 asks for the first);
// 0 when there is none.
OSErr GetNextImageDescriptionExtensionType(ImageDescriptionHandle desc, long* idType);

// Typed properties over the extensions above: values are in host byte order and stored big-endian.
// Setting a property replaces every extension of its type. An unknown property answers -2195
// (kQTPropertyNotSupportedErr), a missing one codecExtensionNotFoundErr.
OSStatus ICMImageDescriptionGetPropertyInfo(ImageDescriptionHandle desc, QTPropertyClass propClass,
                                            QTPropertyID propID, QTPropertyValueType* propType,
                                            ByteCount* propValueSize, UInt32* propertyFlags);
OSStatus ICMImageDescriptionGetProperty(ImageDescriptionHandle desc, QTPropertyClass propClass, QTPropertyID propID,
                                        ByteCount propValueSize, QTPropertyValuePtr propValueAddress,
                                        ByteCount* sizeUsed);
OSStatus ICMImageDescriptionSetProperty(ImageDescriptionHandle desc, QTPropertyClass propClass, QTPropertyID propID,
                                        ByteCount propValueSize, ConstQTPropertyValuePtr propValueAddress);

// A description of the PixMap's pixels: codec type = the pixel format, its size, depth = its bits per
// pixel (the classic depth numbers for formats below 64), dataSize = row bytes x height. No extension
// is added; the row bytes of padded YUV 4:2:2 rows follow from dataSize / height.
OSErr MakeImageDescriptionForPixMap(PixMapHandle pixmap, ImageDescriptionHandle* idh);
// A description whose codec type is the effect type, with no size.
OSErr MakeImageDescriptionForEffect(OSType effectType, ImageDescriptionHandle* idh);

// Transformation matrices. A point maps as [x' y' 1] = [x y 1] x matrix: [0][0] and [1][1] scale,
// [2][0] and [2][1] translate (all Fixed); [2][2] is the Fract 1.0 (0x40000000).
struct MatrixRecord {
  Fixed matrix[3][3];
};
typedef MatrixRecord* MatrixRecordPtr;

struct FixedPoint {
  Fixed x;
  Fixed y;
};

constexpr Fixed fract1 = 0x40000000;

void SetIdentityMatrix(MatrixRecord* matrix);
void TranslateMatrix(MatrixRecord* m, Fixed deltaH, Fixed deltaV);
// Scales about the point (aboutX, aboutY), after what the matrix already does.
void ScaleMatrix(MatrixRecord* m, Fixed scaleX, Fixed scaleY, Fixed aboutX, Fixed aboutY);
// The matrix that maps srcRect onto dstRect. An empty srcRect only moves its corner onto dstRect's.
void RectMatrix(MatrixRecord* matrix, const Rect* srcRect, const Rect* dstRect);
// Maps the rectangle's corners and gives their bounds (rounded to whole pixels) in *r and, when
// fpp is not nil, the two mapped corners. False when the matrix rotates or skews.
Boolean TransformRect(const MatrixRecord* m, Rect* r, FixedPoint* fpp);

// Decompression sequences: samples of one image description drawn, through a matrix, into a port.
// Codec types read: '2vuy', 'yuvs', 32 (ARGB), 'BGRA', 'RGBA', 'ABGR', 24 (RGB), '24BG', 'raw ' (depth 24
// or 32) and the JPEG family ('jpeg', 'dmb1', 'mjpa'). Ports written: 32 (ARGB), 'BGRA', 'RGBA', 'ABGR',
// 24, '24BG', '2vuy' and 'yuvs'.
typedef long ImageSequence;
typedef UInt32 CodecQ;
typedef UInt16 CodecFlags;
typedef Component CodecComponent;
typedef Component DecompressorComponent;

struct ICMCompletionProcRecord;
typedef ICMCompletionProcRecord* ICMCompletionProcRecordPtr;

enum : OSType {
  kMotionJPEGACodecType = 'mjpa',
  kMotionJPEGOpenDMLCodecType = 'dmb1',
};

inline CodecComponent const anyCodec = nullptr;
inline CodecComponent const bestSpeedCodec = reinterpret_cast<CodecComponent>(-1L);
inline CodecComponent const bestFidelityCodec = reinterpret_cast<CodecComponent>(-2L);
inline CodecComponent const bestCompressionCodec = reinterpret_cast<CodecComponent>(-3L);

// The port must be an offscreen world; srcRect must be nil or the whole image; mode srcCopy (or
// ditherCopy, drawn the same way); mask nil; the codec and accuracy only choose among equals here.
// The description is copied. Unsupported codec types answer noCodecErr, unsupported ports,
// modes and masks codecUnimpErr, descriptions without a size badImageDescription.
OSErr DecompressSequenceBegin(ImageSequence* seqID, ImageDescriptionHandle desc, CGrafPtr port, GDHandle gdh,
                              const Rect* srcRect, MatrixRecordPtr matrix, short mode, RgnHandle mask,
                              CodecFlags flags, CodecQ accuracy, DecompressorComponent codec);
// Draws one sample. Uncompressed samples must hold every row (rows of the 'rowb' extension's
// length, else dataSize / height for YUV 4:2:2, else packed); damaged or short data answers
// codecBadDataErr and draws nothing. Completion procedures are not supported (nil only).
OSErr DecompressSequenceFrameS(ImageSequence seqID, Ptr data, long dataSize, CodecFlags inFlags,
                               CodecFlags* outFlags, ICMCompletionProcRecordPtr asyncCompletionProc);
OSErr CDSequenceEnd(ImageSequence seqID);
