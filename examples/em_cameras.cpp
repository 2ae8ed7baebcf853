// Starts the EM camera library, lists its cameras, opens the first, prints
// what it tells of it and of its driver, closes it and stops.
#include <cstdio>

#include "emlib/cvemcam.h"

namespace {

int Fail(const char* what) {
    char message[ERROR_MSG_LEN];
    const i16 code = pl_error_code();
    pl_error_message(code, message);
    std::fprintf(stderr, "%s failed: %d %s\n", what, code, message);
    return 1;
}

}  // namespace

int main() {
    if (pl_kelbo_init() == 0) return Fail("pl_kelbo_init");
    u16 version = 0;
    pl_kelbo_get_ver(&version);
    i16 total = 0;
    if (pl_cam_get_total(&total) == 0) return Fail("pl_cam_get_total");
    std::printf("CvEMCam version 0x%04x, %d EM camera(s)\n", version, total);
    for (i16 i = 0; i < total; ++i) {
        char name[CAM_NAME_LEN + 1] = {};
        if (pl_cam_get_name(i, name) == 0) return Fail("pl_cam_get_name");
        std::printf("  camera %d: %s\n", i, name);
    }
    if (total > 0) {
        char name[CAM_NAME_LEN + 1] = {};
        pl_cam_get_name(0, name);
        i16 hcam = -1;
        if (pl_cam_open(name, &hcam, OPEN_EXCLUSIVE) == 0) return Fail("pl_cam_open");
        u16 driver = 0;
        if (pl_dd_get_ver(hcam, &driver) == 0) return Fail("pl_dd_get_ver");
        u16 part = 0;
        u8 revision = 0;
        if (pl_subsys_get_id(hcam, 0, &part, &revision) == 0) return Fail("pl_subsys_get_id");
        char subsystem[128] = {};
        if (pl_subsys_get_name(hcam, 0, subsystem) == 0) return Fail("pl_subsys_get_name");
        std::printf("opened %s: driver version 0x%04x, subsystem 0 \"%s\" part 0x%04x rev %u\n",
                    name, driver, subsystem, part, revision);
        if (pl_cam_close(hcam) == 0) return Fail("pl_cam_close");
    }
    if (pl_kelbo_uninit() == 0) return Fail("pl_kelbo_uninit");
    std::printf("done\n");
    return 0;
}
