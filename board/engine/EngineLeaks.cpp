// LeakSanitizer's settings, built into every executable that links the engine, in the sanitizer
// trees only. The engine is third-party code, and its g_array_free keeps the 32-byte wrapper of
// the array that uc_init_engine makes for unmapped regions, so that array outlives uc_close: that
// engine frame alone is suppressed, nothing of ours.

// LeakSanitizer calls these from the executable at start-up (they override the runtime's weak
// ones); options set by hand in LSAN_OPTIONS still come after them and win.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:g_array_new\n";
}

// The engine's leak is known: no table of used suppressions on every exit.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
