// Pango's font map keeps fontconfig's patterns for the life of the process, and fontconfig's own
// caches are never freed: under LeakSanitizer they look like leaks. Every test program carries this, so
// that any that lays out text leaves them out of its report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
