// The framework's functions are the C library's, found through the library's dependency on it.
// This exported table names them, so that the dependency is kept whatever the linker drops.
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
extern void* const LumivexSystemFrameworkFunctions[];
__attribute__((used)) void* const LumivexSystemFrameworkFunctions[] = {
    reinterpret_cast<void*>(&::getcwd),
    reinterpret_cast<void*>(&::mprotect),
    reinterpret_cast<void*>(&::chdir),
};
}
