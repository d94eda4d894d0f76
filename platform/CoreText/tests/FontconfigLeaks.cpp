// Pango's font map keeps fontconfig's patterns for the life of the process, and fontconfig's own
// caches are never freed: under LeakSanitizer they look like leaks. Test programs that lay out text
// compile this file in to leave them out of the report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
