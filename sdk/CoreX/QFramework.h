// QuickTime functions of newer releases, looked up by name in QuickTime.framework on first use, so
// that one build runs where they are missing; and the framework object they are looked up in.
#pragma once

#include "CFBaseDLL.h"

#include <QuickTime/DataReferences.h>
#include <QuickTime/Movies.h>

namespace QuickTimeFramework {
CFFrameworkDLL& Shared();  // "QuickTime.framework", made on first use and never destroyed
}  // namespace QuickTimeFramework

namespace QFramework {

// The decode time and duration of a media sample; false (reported) when the framework or the
// function is missing or the Movie Toolbox answers an error.
bool SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum, TimeValue64* sampleDecodeTime,
                                TimeValue64* sampleDecodeDuration);
// A data reference to a file of a folder that need not exist yet; paramErr when the framework or
// the function is missing.
OSErr NewDataReferenceFromFSRefCFString(const FSRef* directoryRef, CFStringRef fileName, UInt32 flags,
                                        Handle* outDataRef, OSType* outDataRefType);
// A data reference to an existing file, called directly.
OSErr NewDataReferenceFromFSRef(const FSRef* fileRef, UInt32 flags, Handle* outDataRef, OSType* outDataRefType);

}  // namespace QFramework
