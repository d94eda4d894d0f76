// The framework's executable is CarbonCore itself, every function exported under its own name;
// this file only gives the library a source of its own.
#include <CarbonCore/CarbonCore.h>
