// Linked into every program of a sanitised build (tests, demos, hosts, the application), so the options
// hold however the program is started, not only under the Makefile's environment. A program that needs
// more options names them in its target property LUMIVEX_ASAN_OPTIONS (cmake/Lumivex.cmake).

#ifndef LUMIVEX_ASAN_OPTIONS
#define LUMIVEX_ASAN_OPTIONS ""
#endif

// Mesa loads LLVM, whose small thread-local block can land on the sanitiser's heap. When that block
// starts 16 bytes into a page, the __tls_get_addr interception of GCC 12's runtime takes the heap
// chunk's header for a glibc TLS header, and LeakSanitizer then scans a garbage range at exit and
// crashes. The interception only serves dynamic TLS of libraries loaded after start.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0" LUMIVEX_ASAN_OPTIONS;
}

// Process-long caches of the libraries below us look like leaks under LeakSanitizer: fontconfig's
// (anything that lays out text), the buffer libdbus keeps once Qt has looked for the session bus, and
// OpenSSL's state under libcurl's downloads (freed only at its cleanup, which a program ending while a
// download thread runs never reaches). We call no OpenSSL ourselves.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libcrypto.so\n";
}
