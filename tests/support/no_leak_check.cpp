// Linked into sanitized GL test programs whose environment already carries another variable:
// the GL driver is unloaded before the leak check runs, so its allocations cannot be told
// apart from ours there.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "detect_leaks=0"; }
