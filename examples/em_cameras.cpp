// Starts the EM camera library, lists its cameras, opens the first, prints
// what it tells of it and of its driver, takes a sequence of three exposures
// of two binned regions and prints each image's size and mean, closes it and
// stops.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "emlib/cvemcam.h"

namespace {

// Returns 1 so that callers can pass it straight on as the exit code of the program.
int Fail(const char* what) {
    char message[ERROR_MSG_LEN];
    const i16 code = pl_error_code();
    pl_error_message(code, message);
    std::fprintf(stderr, "%s failed: %d %s\n", what, code, message);
    return 1;
}

// Three exposures of two 2 x 2-binned regions side by side, decoded into an
// image buffer.
int TakeSequence(i16 hcam) {
    // Columns 2 to 12 and rows 3 to 13 are 11 each, which makes 5 whole bins of 2, so a region
    // yields 25 pixels. Both regions cover the same rows with the same parallel binning, as
    // regions side by side must.
    rgn_type regions[] = {{2, 12, 2, 3, 13, 2}, {30, 40, 2, 3, 13, 2}};
    constexpr u16 kExposures = 3;
    if (pl_exp_init_seq() == 0) return Fail("pl_exp_init_seq");
    u32 size = 0;
    if (pl_exp_setup_seq(hcam, kExposures, 2, regions, 0, 100, &size) == 0)
        return Fail("pl_exp_setup_seq");
    // The setup reports the size in bytes, while the stream holds 16-bit pixels, hence the
    // halving.
    std::vector<u16> stream(size / 2);
    if (pl_exp_start_seq(hcam, stream.data()) == 0) return Fail("pl_exp_start_seq");
    i16 status = 0;
    u32 bytes = 0;
    // Gives up after 5000 checks. With at least a millisecond of sleep after each one, that allows
    // no less than about five seconds.
    for (int i = 0; i < 5000 && status != READOUT_COMPLETE; ++i) {
        if (pl_exp_check_status(hcam, &status, &bytes) == 0) return Fail("pl_exp_check_status");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (status != READOUT_COMPLETE) {
        std::fprintf(stderr, "the sequence failed to complete\n");
        return 1;
    }
    i16 hbuf = 0;
    // Uses the same exposure count and regions as the setup, so that the buffer has an image for
    // each part of the stream.
    if (pl_buf_alloc(&hbuf, kExposures, 2, 2, regions) == 0) return Fail("pl_buf_alloc");
    // Needs the completed stream and the allocated buffer, and has to come before the images are
    // read below.
    if (pl_exp_finish_seq(hcam, stream.data(), hbuf) == 0) return Fail("pl_exp_finish_seq");
    for (i16 e = 0; e < kExposures; ++e)
        for (i16 i = 0; i < 2; ++i) {
            i16 himg = 0, rows = 0, columns = 0;
            void* pixels = nullptr;
            // The order matters: the handle from the first call is what the other two work on, and
            // a failure stops the chain before they use it.
            if (pl_buf_get_img_handle(hbuf, e, i, &himg) == 0 ||
                pl_buf_get_img_ptr(himg, &pixels) == 0 ||
                pl_buf_get_img_size(himg, &rows, &columns) == 0)
                return Fail("pl_buf_get_img");
            double sum = 0;
            for (int p = 0; p < rows * columns; ++p) sum += static_cast<const u16*>(pixels)[p];
            // The size query gives rows first, but the line prints columns first, as width x
            // height.
            std::printf("exposure %d image %d: %d x %d, mean %.1f\n", e, i, columns, rows,
                        sum / (rows * columns));
        }
    if (pl_buf_free(hbuf) == 0) return Fail("pl_buf_free");
    if (pl_exp_uninit_seq() == 0) return Fail("pl_exp_uninit_seq");
    return 0;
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
    // With no camera present the program skips to the shutdown and still ends with 0.
    if (total > 0) {
        // The extra element leaves room for the terminating zero after a name of full length.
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
        // TakeSequence has already printed its own message, so its result is returned without
        // another call to Fail.
        if (const int failed = TakeSequence(hcam)) return failed;
        if (pl_cam_close(hcam) == 0) return Fail("pl_cam_close");
    }
    if (pl_kelbo_uninit() == 0) return Fail("pl_kelbo_uninit");
    std::printf("done\n");
    return 0;
}
