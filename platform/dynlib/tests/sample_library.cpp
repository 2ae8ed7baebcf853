// A library with one export, loaded by the dynlib tests.
extern "C" __attribute__((visibility("default"))) int OrvaDynlibSample_Answer() { return 42; }
