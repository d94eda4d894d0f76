/*
 * Defines the exported function table; entries follow the struct's field order.
 */
#include "QuickTimeFrameworkExports.h"

#include "DataReferences.h"

extern "C" {
const LumivexQuickTimeExports gLumivexQuickTimeExports = {
    &SampleNumToMediaDecodeTime,
    &QTNewDataReferenceFromFSRefCFString,
};
}
