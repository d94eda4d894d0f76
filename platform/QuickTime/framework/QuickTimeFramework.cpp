// QuickTime.framework's executable: the functions looked up by name, each forwarded to the QuickTime
// of the program that loaded the framework, under their plain (C) names. A program without QuickTime gets no work done: nothing
// it could pass in came from a QuickTime.
#include <QuickTime/QuickTimeFrameworkExports.h>

#include <dlfcn.h>

namespace {

const LumivexQuickTimeExports* Program() {
  static const auto* exports =
      static_cast<const LumivexQuickTimeExports*>(::dlsym(RTLD_DEFAULT, kLumivexQuickTimeExportsName));
  return exports;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum,
                                                                       TimeValue64* sampleDecodeTime,
                                                                       TimeValue64* sampleDecodeDuration) {
  if (const LumivexQuickTimeExports* program = Program())
    program->SampleNumToMediaDecodeTime(theMedia, logicalSampleNum, sampleDecodeTime, sampleDecodeDuration);
}

__attribute__((visibility("default"))) OSErr QTNewDataReferenceFromFSRefCFString(const FSRef* directoryRef,
                                                                                  CFStringRef fileName, UInt32 flags,
                                                                                  Handle* outDataRef,
                                                                                  OSType* outDataRefType) {
  if (outDataRef) *outDataRef = nullptr;
  const LumivexQuickTimeExports* program = Program();
  return program ? program->QTNewDataReferenceFromFSRefCFString(directoryRef, fileName, flags, outDataRef,
                                                                outDataRefType)
                 : OSErr(paramErr);
}

}
