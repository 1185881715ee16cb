// Test fixture: a well-formed shared library that lacks QueryModule.
extern "C" __attribute__((visibility("default"))) int notTheModuleEntry(void) {
    return 0;
}
