// A stand-in capture library for the launcher's tests: the exports the
// launcher calls, with the version, Load's result and a missing export
// chosen when it is built.
#include <cstdio>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void GetVer(int* major, int* minor) {
    *major = 2;
    *minor = FAKE_MINOR;
}
FAKE_EXPORT bool Load() { return FAKE_LOAD; }
FAKE_EXPORT void Unload() {}
FAKE_EXPORT bool StartStandaloneGui() { return true; }
FAKE_EXPORT void ShowVellGui() {}
#if !FAKE_OMIT_WAIT
// The GUI has ended at once: the main window was closed.
FAKE_EXPORT int WaitForEvent() { return 0; }
#endif
