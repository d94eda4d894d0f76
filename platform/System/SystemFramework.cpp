// The framework's functions are the C library's, found through the library's dependency on it.
// Naming them here keeps that dependency even when the linker drops unused libraries.
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void* const LumivexSystemFrameworkFunctions[] = {
    reinterpret_cast<void*>(&::getcwd),
    reinterpret_cast<void*>(&::mprotect),
    reinterpret_cast<void*>(&::chdir),
};
}
