// Under LeakSanitizer, two process-long caches of the libraries below Qt look like leaks: the buffer libdbus
// keeps once Qt's desktop integration has looked for the session bus, and fontconfig's caches. Programs that
// connect the Qt display compile this file in to leave just those out of the report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }
