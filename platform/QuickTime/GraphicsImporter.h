// Graphics importers: components of type 'grip' that read one still image format each and draw
// the image, through a matrix, into an offscreen world. Registered for PNG, JPEG, TIFF, GIF and
// BMP; every file is decoded by FFmpeg's maintained decoders, chosen by the file's signature.
#pragma once

#include "Components.h"
#include "ImageCompression.h"

typedef ComponentInstance GraphicsImportComponent;

enum : OSType {
  GraphicsImporterComponentType = 'grip',
  kQTFileTypePNG = 'PNGf',
  kQTFileTypeJPEG = 'JPEG',
  kQTFileTypeTIFF = 'TIFF',
  kQTFileTypeGIF = 'GIFf',
  kQTFileTypeBMP = 'BMPf',
  kImageDescriptionColorSpace = 'cspc',
};

// Image files larger than this are refused unread (codecSizeErr): an uncompressed image of the largest size
// the importers draw (8192 x 8192) fits.
constexpr size_t kMaxImageFileBytes = size_t(256) << 20;

// The importer of the data's format, opened and set to read the data reference. cantFindHandler
// when the data is in none of the formats; the errors of reading the data.
OSErr GetGraphicsImporterForDataRef(Handle dataRef, OSType dataRefType, ComponentInstance* gi);

// The importer reads the handle's bytes when it needs them; the caller keeps the handle alive.
ComponentResult GraphicsImportSetDataHandle(GraphicsImportComponent ci, Handle h);
ComponentResult GraphicsImportSetDataReference(GraphicsImportComponent ci, Handle dataRef, OSType dataReType);
// A new description of the image (the caller disposes it): the format's codec type, the size, depth
// 24 or 32, and a 'cspc' extension (big-endian) naming the decoded pixel layout. badImageDescription
// (or the decoder's error) for data that does not decode in the importer's format.
ComponentResult GraphicsImportGetImageDescription(GraphicsImportComponent ci, ImageDescriptionHandle* desc);
ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBounds);
// Where to draw; a nil port draws into the current port.
ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd);
// The matrix from the image's natural bounds to the port; nil sets the identity.
ComponentResult GraphicsImportSetMatrix(GraphicsImportComponent ci, const MatrixRecord* matrix);
ComponentResult GraphicsImportGetMatrix(GraphicsImportComponent ci, MatrixRecord* matrix);
// Draws the whole image through the matrix (with its alpha copied, not blended).
ComponentResult GraphicsImportDraw(GraphicsImportComponent ci);
