// The digitizer requests of a capture client, passed to the component's dispatch entry. Arguments
// are checked here, so that a component sees only addresses it may write.
#include "ComponentDispatch.h"
#include "VideoDigitizer.h"

#include <cstring>

namespace {

// Dispatch arguments travel as a list of longs, so addresses are turned into numbers; this needs a
// long as wide as a pointer, as on 64-bit Linux.
long Arg(const void* pointer) { return long(reinterpret_cast<intptr_t>(pointer)); }

}  // namespace

VideoDigitizerError VDGetMaxSrcRect(VideoDigitizerComponent ci, short inputStd, Rect* maxSrcRect) {
  if (!maxSrcRect) return paramErr;
  return CallComponentDispatch(ci, kVDGetMaxSrcRectSelect, {long(inputStd), Arg(maxSrcRect)});
}

VideoDigitizerError VDGetInputName(VideoDigitizerComponent ci, long videoInput, Str255 name) {
  if (!name) return paramErr;
  // Leaves an empty Pascal string if the component fails without writing a name.
  name[0] = 0;
  return CallComponentDispatch(ci, kVDGetInputNameSelect, {videoInput, Arg(name)});
}

VideoDigitizerError VDGetImageDescription(VideoDigitizerComponent ci, ImageDescriptionHandle desc) {
  if (!desc) return paramErr;
  // Resizing may move the block, so *desc is read only after this has succeeded.
  SetHandleSize(reinterpret_cast<Handle>(desc), Size(sizeof(ImageDescription)));
  if (MemError() != noErr) return MemError();
  // Fields the component does not fill read as zero, and idSize tells it how large the record is.
  std::memset(*desc, 0, sizeof(ImageDescription));
  (*desc)->idSize = SInt32(sizeof(ImageDescription));
  const VideoDigitizerError err = CallComponentDispatch(ci, kVDGetImageDescriptionSelect, {Arg(*desc)});
  (*desc)->idSize = SInt32(sizeof(ImageDescription));  // the record holds no extensions
  return err;
}

VideoDigitizerError VDSetCompressionOnOff(VideoDigitizerComponent ci, Boolean state) {
  return CallComponentDispatch(ci, kVDSetCompressionOnOffSelect, {long(state ? 1 : 0)});
}

VideoDigitizerError VDCompressOneFrameAsync(VideoDigitizerComponent ci) {
  return CallComponentDispatch(ci, kVDCompressOneFrameAsyncSelect, {});
}

VideoDigitizerError VDCompressDone(VideoDigitizerComponent ci, UInt8* queuedFrameCount, Ptr* theData, long* dataSize,
                                   UInt8* similarity) {
  if (!queuedFrameCount || !theData || !dataSize) return paramErr;
  *queuedFrameCount = 0;
  *theData = nullptr;
  *dataSize = 0;
  // similarity is optional for the caller, but the component is still given an address it can
  // write to; this one lasts just for the call.
  UInt8 ignored = 0;
  return CallComponentDispatch(ci, kVDCompressDoneSelect,
                               {Arg(queuedFrameCount), Arg(theData), Arg(dataSize), Arg(similarity ? similarity : &ignored)});
}

// Pass the address VDCompressDone put in theData, unchanged: it is all the component receives to
// tell which frame is returned.
VideoDigitizerError VDReleaseCompressBuffer(VideoDigitizerComponent ci, Ptr bufferAddr) {
  return CallComponentDispatch(ci, kVDReleaseCompressBufferSelect, {Arg(bufferAddr)});
}
