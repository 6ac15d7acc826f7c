// Fontconfig keeps its caches for the life of the process, which LeakSanitizer reports at the
// end of every test of the window; they are not the window's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
