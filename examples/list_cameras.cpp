// Loads the Orva driver, prints its versions and the cameras it finds, and
// releases it.
#include <cstdio>

#include "childdriver/orva_api.h"

// Runs one load, query, list and release session. A failed version query merely leaves out its
// line, while a failed listing is reported and becomes exit code 1 after the release.
int main() {
    Orva_Err err = Orva_LoadDriver();
    if (err != cverrSuccess) {
        std::fprintf(stderr, "Orva_LoadDriver failed with error %u\n", err);
        return 1;
    }

    uint16_t major = 0, minor = 0, build = 0;
    if (Orva_LibVersion(&major, &minor, &build) == cverrSuccess) {
        std::printf("Orva library version %u.%u.%u\n", major, minor, build);
    }
    if (Orva_Version(&major, &minor) == cverrSuccess) {
        std::printf("Orva API version %u.%u\n", major, minor);
    }

    Orva_CamListItem items[10] = {};
    // Passes in the capacity of items and comes back as the number found. The print loop checks
    // both limits, so a count of 12 would still print ten rows.
    uint32_t count = 10;
    err = Orva_ListCameras(items, &count);
    if (err != cverrSuccess) {
        std::fprintf(stderr, "Orva_ListCameras reported error %u\n", err);
    }
    std::printf("%u camera(s) found\n", count);
    for (uint32_t i = 0; i < count && i < 10; ++i) {
        std::printf("  camera 0x%08x: type %u, unique id %u%s\n", items[i].cameraId,
                    items[i].cameraType, items[i].uniqueId, items[i].isOpen ? " (open)" : "");
    }

    Orva_ReleaseDriver();
    return err == cverrSuccess ? 0 : 1;
}
