// A loadable module without a string table.
extern "C" __attribute__((visibility("default"))) int PlainModuleAnswer() { return 42; }
