/*
 * Loads a picture in two passes and draws it in a third step. LoadImageDescription lets an
 * importer look at the file and keeps its size, pixel layout and importer type; LoadImageData then
 * copies the file's bytes into a locked handle. DrawIntoGWorldScaledToBounds opens an importer of
 * the remembered type on that handle, so the file is no longer needed. The description must be
 * loaded before drawing, as both the importer type and the scale come from it. mImportRef serves
 * both passes and is closed before each reopening.
 */
#include "QTImageFile.h"

#include <CoreX/CoreMachDebugLog.h>
#include <CoreX/Core_FSRef_inl.h>
#include <CoreFoundation/RegularFile.h>
#include <QuickTime/DataReferences.h>
#include <QuickTime/FixMath.h>
#include <QuickTime/GraphicsImporter.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

bool bool_FSRef_ConstructFromPath(FSRef& outRef, const char* path) {
  return path && FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &outRef, nullptr) == noErr;
}

}  // namespace

QTImageFile::~QTImageFile() { Release(); }

void QTImageFile::CloseImporter() {
  if (mImportRef) VERIFY_OSERR(CloseComponent(mImportRef));
  mImportRef = nullptr;
}

// The importer goes first because it may still refer to the handle freed next. Size, layout and
// mImageType are kept, so only the bytes have to be loaded again.
void QTImageFile::Release() {
  CloseImporter();
  if (mImageData) {
    HUnlock(mImageData);
    DisposeHandle(mImageData);
  }
  mImageData = nullptr;
  mImageDataSize = 0;
}

bool QTImageFile::LoadImageUnixPath(const char* inImageUnixPath) {
  FSRef imageFileRef;
  if (!VERIFY(bool_FSRef_ConstructFromPath(imageFileRef, inImageUnixPath))) return false;
  return LoadImageFileRef(imageFileRef);
}

// The description comes first, and if it fails the file's bytes are not read.
bool QTImageFile::LoadImageFileRef(const FSRef& imageFileRef) {
  return VERIFY(LoadImageDescription(imageFileRef)) && VERIFY(LoadImageData(imageFileRef));
}

bool QTImageFile::LoadImageDescription(const FSRef& imageFileRef) {
  Handle dataRef = nullptr;
  OSType dataRefType = 0;
  if (VERIFY_OSERR(QTNewDataReferenceFromFSRef(&imageFileRef, 0, &dataRef, &dataRefType))) return false;
  CloseImporter();
  bool fOk = VERIFY_OSERR(GetGraphicsImporterForDataRef(dataRef, dataRefType, &mImportRef)) == noErr;
  ImageDescriptionHandle description = nullptr;
  if (fOk) fOk = VERIFY_OSERR(GraphicsImportGetImageDescription(mImportRef, &description)) == noErr;
  if (fOk) {
    QImageDescription imageDescription;
    imageDescription.Construct(description, true);
    mWidth = imageDescription.GetWidth();
    mHeight = imageDescription.GetHeight();
    OSType layout = 0;
    // Without a cspc extension the codec type stands in for the layout. A JPEG without one gives
    // 'jpeg', matches no case and ends as 3 channels of 8 bits.
    if (!imageDescription.GetExtension_cspc(layout)) layout = imageDescription.GetCodecType();
    switch (layout) {
      case k32ARGBPixelFormat:
        mChannels = 4, mBitsPerComponent = 8;
        break;
      // Channels times bits gives the pixel size: 2 x 16 = 32 bits here, 3 x 16 = 48 and 4 x 16 =
      // 64 in the cases below.
      case 'b32a':  // grey and alpha
        mChannels = 2, mBitsPerComponent = 16;
        break;
      case k48RGBPixelFormat:  // red, green and blue
        mChannels = 3, mBitsPerComponent = 16;
        break;
      case k64ARGBPixelFormat:
        mChannels = 4, mBitsPerComponent = 16;
        break;
      default:
        mChannels = 3, mBitsPerComponent = 8;
        break;
    }
    ComponentDescription componentDescription{};
    fOk = VERIFY_OSERR(GetComponentInfo(reinterpret_cast<Component>(mImportRef), &componentDescription, nullptr,
                                        nullptr, nullptr)) == noErr;
    // The subtype names the file format this importer handles; OpenImporterForData uses it to find
    // the same kind of importer without the file.
    if (fOk) mImageType = componentDescription.componentSubType;
  }
  // Reached on success and failure alike, so neither the importer nor the data reference outlives
  // the call.
  CloseImporter();
  DisposeHandle(dataRef);
  return fOk;
}

bool QTImageFile::LoadImageData(const FSRef& inImageFileRef) {
  char path[PATH_MAX];
  if (!VERIFY(bool_FSRef_GetUnixPath(inImageFileRef, path, sizeof path))) return false;
  // Regular files of a picture's size only; a file that cannot be read whole leaves nothing loaded, so the
  // decoder never sees made-up bytes.
  std::vector<uint8_t> bytes;
  // An empty file is refused too, since IsImageDataLoaded takes a size of zero for no image.
  if (!VERIFY(CF::ReadRegularFile(path, kMaxImageFileBytes, bytes) == CF::FileProblem::None) ||
      !VERIFY(!bytes.empty()))
    return false;
  Release();
  Handle data = NewHandle(Size(bytes.size()));
  if (!VERIFY(data)) return false;
  // The lock keeps *data at one address and lasts until Release; moving the block high first
  // avoids splitting the heap around it.
  HLockHi(data);
  std::memcpy(*data, bytes.data(), bytes.size());
  mImageData = data;
  mImageDataSize = SInt32(bytes.size());
  return true;
}

// The importer reads from the caller's handle, which must stay alive until the importer is closed.
// If the handle is not accepted, the importer is closed again, so a failed call leaves mImportRef
// null.
bool QTImageFile::OpenImporterForData(Handle imageData) {
  CloseImporter();
  if (!VERIFY(mImportRef = ::OpenDefaultComponent(GraphicsImporterComponentType, mImageType))) return false;
  if (VERIFY_OSERR(GraphicsImportSetDataHandle(mImportRef, imageData))) {
    CloseImporter();
    return false;
  }
  return true;
}

bool QTImageFile::SetImportGWorldWithScaleFlipVertical(GWorldPtr gworld, float width, float height, bool scale,
                                                       bool flip) {
  if (!VERIFY(mImportRef)) return false;
  if (!VERIFY(!flip)) return false;  // drawn upright only; no caller asks for a flip
  if (VERIFY_OSERR(GraphicsImportSetGWorld(mImportRef, gworld, nullptr))) return false;
  if (!scale) return true;
  // An image without a size cannot be scaled to one.
  if (!VERIFY(mWidth > 0 && mHeight > 0)) return false;
  MatrixRecord matrix;
  SetIdentityMatrix(&matrix);
  // The factors are 16.16 fixed-point numbers: a 1600 x 1200 image for 400 x 300 gives 0.25, or
  // 0x4000, on both axes. Anchoring at 0,0 keeps the top left corner in place. Width and height
  // are scaled separately, so other proportions stretch the image.
  ScaleMatrix(&matrix, X2Fix(width / float(mWidth)), X2Fix(height / float(mHeight)), 0, 0);
  return VERIFY_OSERR(GraphicsImportSetMatrix(mImportRef, &matrix)) == noErr;
}

bool QTImageFile::SetImportGWorldWithScaleFlipVertical(GWorldPtr gworld, const QRect& bounds, bool scale, bool flip) {
  return SetImportGWorldWithScaleFlipVertical(gworld, float(bounds.Width()), float(bounds.Height()), scale, flip);
}

// A failure at any step returns before Release, so the bytes stay loaded and the draw can be tried
// again.
bool QTImageFile::DrawIntoGWorldScaledToBounds(QGWorld& gworld, const QRect& bounds) {
  if (!VERIFY(IsImageDataLoaded())) return false;
  if (!VERIFY(OpenImporterForData(mImageData))) return false;
  if (!VERIFY(SetImportGWorldWithScaleFlipVertical(gworld.GetGWorldPtr(), bounds, true, false))) return false;
  if (VERIFY_OSERR(GraphicsImportDraw(mImportRef))) return false;
  Release();
  return true;
}
