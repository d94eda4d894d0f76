/*
 * Calls QuickTime functions for the rest of the program, two of them looked up by name at run time
 * in one shared framework object and one linked directly. A late call loads the framework if
 * needed, looks up the function and calls it through a typed pointer. A framework that will not
 * load or a function that is not found becomes false or paramErr.
 */
#include "QFramework.h"

#include "CoreMachDebugLog.h"

#include <QuickTime/QuickTimeFrameworkExports.h>

namespace {

// The looked-up address is cast to these types unchecked, so they must match the real functions
// exactly.
typedef void (*SampleNumToMediaDecodeTimeFunction)(Media, SInt64, TimeValue64*, TimeValue64*);
typedef OSErr (*NewDataReferenceFromFSRefCFStringFunction)(const FSRef*, CFStringRef, UInt32, Handle*, OSType*);

// The late call as the report of a missing function quotes it.
constexpr const char kSampleNumToMediaDecodeTimeCall[] =
    " code : sQuickTime.Call(((CFStringRef) __builtin___CFStringMakeConstantString (\"\" "
    "\"SampleNumToMediaDecodeTime\" \"\")), theMedia, logicalSampleNum, sampleDecodeTime,sampleDecodeDuration )";

// The framework forwards to this program's QuickTime through its table: keep the table linked in.
[[gnu::used]] const void* const kProgramQuickTime = &gLumivexQuickTimeExports;

}  // namespace

// Made at the first call and never deleted, so the framework object stays usable while other
// static objects are destroyed at exit.
CFFrameworkDLL& QuickTimeFramework::Shared() {
  static CFFrameworkDLL* sQuickTime = new CFFrameworkDLL(CFSTR("QuickTime.framework"));
  return *sQuickTime;
}

bool QFramework::SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum, TimeValue64* sampleDecodeTime,
                                            TimeValue64* sampleDecodeDuration) {
  CFFrameworkDLL& sQuickTime = QuickTimeFramework::Shared();
  // Loads on first use; once loaded, later calls skip this. The check that follows decides, not
  // the result of the load.
  if (!sQuickTime.IsLoaded()) VERIFY(sQuickTime.LoadSystemFramework());
  if (!VERIFY(sQuickTime.IsLoaded())) return false;
  auto function = reinterpret_cast<SampleNumToMediaDecodeTimeFunction>(
      sQuickTime.GetFunctionPointerForName(CFSTR("SampleNumToMediaDecodeTime")));
  if (!function) {
    // Reported by hand, with the text of the call, because there is no expression here for VERIFY
    // to quote.
    _CoreMachDebugVerify(false, __func__, __FILE__, __LINE__, kSampleNumToMediaDecodeTimeCall);
    return false;
  }
  function(theMedia, logicalSampleNum, sampleDecodeTime, sampleDecodeDuration);
  // The function returns nothing; its error is read from GetMoviesError, which must come right
  // after the call, before another QuickTime call replaces it.
  const OSErr error = GetMoviesError();
  bool fOk;
  if (!VERIFY(fOk = (error==noErr))) CoreMachDebugLog("%d=SampleNumToMediaDecodeTime()\n", error);
  return fOk;
}

OSErr QFramework::NewDataReferenceFromFSRefCFString(const FSRef* directoryRef, CFStringRef fileName, UInt32 flags,
                                                    Handle* outDataRef, OSType* outDataRefType) {
  CFFrameworkDLL& sQuickTime = QuickTimeFramework::Shared();
  if (!sQuickTime.IsLoaded()) VERIFY(sQuickTime.LoadSystemFramework());
  if (!VERIFY(sQuickTime.IsLoaded())) return paramErr;
  auto function = reinterpret_cast<NewDataReferenceFromFSRefCFStringFunction>(
      sQuickTime.GetFunctionPointerForName(CFSTR("QTNewDataReferenceFromFSRefCFString")));
  // A missing function is not reported here, only returned. The caller cannot tell it from a
  // paramErr that the function itself gives.
  if (!function) return paramErr;
  const OSErr result = function(directoryRef, fileName, flags, outDataRef, outDataRefType);
  VERIFY(result==noErr);
  return result;
}

// Linked directly, so it needs neither the shared framework object nor a lookup, and reports
// nothing itself.
OSErr QFramework::NewDataReferenceFromFSRef(const FSRef* fileRef, UInt32 flags, Handle* outDataRef,
                                            OSType* outDataRefType) {
  return OSErr(QTNewDataReferenceFromFSRef(fileRef, flags, outDataRef, outDataRefType));
}
