/*
 * Opens a still image by its signature, decodes it on first need and draws it scaled into a port.
 * GetGraphicsImporterForDataRef reads the first bytes, opens the component registered for that
 * format and gives it the data reference. Setting a source decodes nothing: the description, the
 * bounds and the drawing each call Decode, which keeps the frame for the others. A new source
 * drops that frame, while the port and the matrix stay as they were set. The exported functions
 * turn an instance that is not an importer into badComponentInstance before touching any state.
 */
#include "GraphicsImporter.h"

#include "ComponentRegistry.h"
#include "DataReferences.h"
#include "FixMath.h"
#include "ImageFileDecoder.h"
#include "PixelTransfer.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace QuickTimeEngine;

namespace {

// Enough of a file to tell its format.
constexpr size_t kSignatureBytes = 32;

// One open importer. At most one of mDataHandle and mDataRef is set, and mFrame, when not null, is
// the decoded image of that source; both setters keep this by clearing the old source and frame
// first.
class GraphicsImporter : public ComponentInstanceRecord {
public:
  // With the identity as the starting matrix, an importer that is given none draws at natural
  // size.
  explicit GraphicsImporter(const ImageFileFormat& format) : mFormat(format) { SetIdentityMatrix(&mMatrix); }
  ~GraphicsImporter() override {
    ForgetImage();
    DisposeDataRef();
  }

  // Bytes changed in the handle after the image was decoded are not seen until the handle is set
  // again.
  void SetDataHandle(Handle h) {
    ForgetImage();
    DisposeDataRef();
    mDataHandle = h;
  }

  OSErr SetDataReference(Handle dataRef, OSType type) {
    ForgetImage();
    DisposeDataRef();
    mDataHandle = nullptr;
    mDataRef = dataRef;
    // HandToHand replaces the handle in its argument by a copy, so until it succeeds mDataRef is
    // still the caller's handle. It is cleared on failure, or DisposeDataRef would later dispose a
    // handle the importer does not own.
    if (HandToHand(&mDataRef) != noErr) {
      mDataRef = nullptr;
      return memFullErr;
    }
    mDataRefType = type;
    return noErr;
  }

  // Decodes the image once; later calls use the decoded frame.
  OSErr Decode() {
    // A read that fails leaves mFrame null, so the next call tries the source again.
    if (mFrame) return noErr;
    std::vector<UInt8> bytes;
    if (mDataHandle) {
      if (!*mDataHandle) return nilHandleErr;
      const UInt8* p = reinterpret_cast<const UInt8*>(*mDataHandle);
      bytes.assign(p, p + GetHandleSize(mDataHandle));
    } else if (mDataRef) {
      // Called without the prefix flag, so a file above the limit gives codecSizeErr instead of a
      // truncated image.
      const OSErr err = ReadDataReference(mDataRef, mDataRefType, kMaxImageFileBytes, bytes);
      if (err != noErr) return err;
    } else {
      return paramErr;
    }
    // Each importer reads its own format only.
    if (SniffImageFileFormat(bytes.data(), bytes.size()) != &mFormat) return badImageDescription;
    return DecodeImageFile(mFormat, bytes.data(), bytes.size(), &mFrame);
  }

  const ImageFileFormat& mFormat;
  Handle mDataHandle = nullptr;  // not owned
  Handle mDataRef = nullptr;     // owned copy
  OSType mDataRefType = 0;
  CGrafPtr mPort = nullptr;
  MatrixRecord mMatrix{};
  AVFrame* mFrame = nullptr;
  FrameScaler mScaler;

private:
  // av_frame_free accepts null and sets the pointer to null, which is what Decode takes as not yet
  // decoded.
  void ForgetImage() { av_frame_free(&mFrame); }
  void DisposeDataRef() {
    if (mDataRef) DisposeHandle(mDataRef);
    mDataRef = nullptr;
  }
};

GraphicsImporter* Importer(GraphicsImportComponent ci) { return InstanceCast<GraphicsImporter>(ci); }

}  // namespace

namespace QuickTimeEngine {

// Registers one component per format with the file type as its subtype, by which
// GetGraphicsImporterForDataRef finds it again.
void RegisterGraphicsImporterComponents() {
  for (const ImageFileFormat& format : kImageFileFormats) {
    const ComponentDescription description{GraphicsImporterComponentType, format.fileType, 'appl', 0, 0};
    RegisterComponentOpener(description, std::string(format.name) + " Image Importer",
                            std::string("Reads ") + format.name + " image files", [&format] {
                              // The captured reference is to the table's own entry, not to a loop
                              // copy, so it holds for as long as the table does.
                              return std::unique_ptr<ComponentInstanceRecord>(new GraphicsImporter(format));
                            });
  }
}

}  // namespace QuickTimeEngine

OSErr GetGraphicsImporterForDataRef(Handle dataRef, OSType dataRefType, ComponentInstance* gi) {
  if (!gi) return paramErr;
  *gi = nullptr;
  std::vector<UInt8> bytes;
  // The prefix flag lets a file longer than the signature be cut to its first 32 bytes; without it
  // such a file would be refused.
  OSErr err = ReadDataReference(dataRef, dataRefType, kSignatureBytes, bytes, true);
  if (err != noErr) return err;
  const ImageFileFormat* format = SniffImageFileFormat(bytes.data(), bytes.size());
  if (!format) return cantFindHandler;
  ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, format->fileType);
  if (!importer) return cantFindHandler;
  // The importer copies the reference, so the caller may dispose its own afterwards. The file is
  // read afresh when it is decoded, and if its format has changed by then the result is
  // badImageDescription.
  err = OSErr(GraphicsImportSetDataReference(importer, dataRef, dataRefType));
  if (err != noErr) {
    // The caller gets an open importer or null, so on an error the instance must be closed here.
    CloseComponent(importer);
    return err;
  }
  *gi = importer;
  return noErr;
}

ComponentResult GraphicsImportSetDataHandle(GraphicsImportComponent ci, Handle h) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  if (!h) return paramErr;
  importer->SetDataHandle(h);
  return noErr;
}

ComponentResult GraphicsImportSetDataReference(GraphicsImportComponent ci, Handle dataRef, OSType dataReType) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  if (!dataRef) return paramErr;
  return importer->SetDataReference(dataRef, dataReType);
}

ComponentResult GraphicsImportGetImageDescription(GraphicsImportComponent ci, ImageDescriptionHandle* desc) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  if (!desc) return paramErr;
  *desc = nullptr;
  const OSErr err = importer->Decode();
  if (err != noErr) return err;
  const AVFrame* frame = importer->mFrame;
  // Taken from the decoded frame, so it tells the layout the decoder produced, while cType names
  // the file's format.
  const OSType colorSpace = ColorSpaceOfFrame(frame);
  auto h = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  if (!h) return memFullErr;
  ImageDescription& d = **h;
  d.idSize = sizeof(ImageDescription);
  d.cType = importer->mFormat.codecType;
  d.vendor = 'appl';
  d.width = SInt16(frame->width);
  d.height = SInt16(frame->height);
  // A fixed 72 dpi, 0x00480000 in 16.16; the file's own resolution is not consulted.
  d.hRes = d.vRes = Long2Fix(72);
  d.frameCount = 1;
  // The two RGB layouts without alpha give 24, even the one with 16 bits per channel; other
  // layouts give 32.
  d.depth = colorSpace == k24RGBPixelFormat || colorSpace == k48RGBPixelFormat ? 24 : 32;
  d.clutID = -1;
  const size_t nameLength = std::strlen(importer->mFormat.name);
  // A Pascal string: the length byte, then the text without a terminator. A name of four letters
  // is stored as 4 and those letters.
  d.name[0] = UInt8(nameLength);
  std::memcpy(d.name + 1, importer->mFormat.name, nameLength);
  // Written byte by byte to be big-endian on any host: k32ARGBPixelFormat, which is 32, becomes 0,
  // 0, 0, 32.
  const UInt8 cspc[4] = {UInt8(colorSpace >> 24), UInt8(colorSpace >> 16), UInt8(colorSpace >> 8), UInt8(colorSpace)};
  Handle extension = nullptr;
  OSErr addErr = PtrToHand(cspc, &extension, sizeof cspc);
  if (addErr == noErr) addErr = AddImageDescriptionExtension(h, extension, kImageDescriptionColorSpace);
  // AddImageDescriptionExtension copies the bytes, so this handle is disposed whether or not it
  // succeeded.
  if (extension) DisposeHandle(extension);
  if (addErr != noErr) {
    DisposeHandle(reinterpret_cast<Handle>(h));
    return addErr;
  }
  *desc = h;
  return noErr;
}

// The image's own size with its top left corner at 0, 0; the importer's matrix is not applied.
ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBounds) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  if (!naturalBounds) return paramErr;
  const OSErr err = importer->Decode();
  if (err != noErr) return err;
  *naturalBounds = Rect{0, 0, SInt16(importer->mFrame->height), SInt16(importer->mFrame->width)};
  return noErr;
}

ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  // Kept without ownership and looked at when drawing, so the port must still exist then.
  importer->mPort = port;
  return noErr;
}

ComponentResult GraphicsImportSetMatrix(GraphicsImportComponent ci, const MatrixRecord* matrix) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  if (matrix)
    importer->mMatrix = *matrix;
  else
    SetIdentityMatrix(&importer->mMatrix);
  return noErr;
}

ComponentResult GraphicsImportGetMatrix(GraphicsImportComponent ci, MatrixRecord* matrix) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  if (!matrix) return paramErr;
  *matrix = importer->mMatrix;
  return noErr;
}

ComponentResult GraphicsImportDraw(GraphicsImportComponent ci) {
  GraphicsImporter* importer = Importer(ci);
  if (!importer) return badComponentInstance;
  CGrafPtr port = importer->mPort;
  // The current port is looked up at each draw and not stored, so an importer without a port
  // follows later changes of it.
  if (!port) {
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
  }
  // Checked before decoding, so a draw with nowhere to go does not cost a decode.
  PixMapHandle pm = port ? GetGWorldPixMap(port) : nullptr;
  if (!pm) return paramErr;
  const OSErr err = importer->Decode();
  if (err != noErr) return err;
  // For example, an image 200 wide and 100 high under a matrix that halves both goes from {0, 0,
  // 100, 200} to {0, 0, 50, 100}.
  Rect dest{0, 0, SInt16(importer->mFrame->height), SInt16(importer->mFrame->width)};
  if (!TransformRect(&importer->mMatrix, &dest, nullptr)) return codecUnimpErr;  // no rotation here
  return importer->mScaler.Draw(ViewOf(importer->mFrame), pm, dest);
}
