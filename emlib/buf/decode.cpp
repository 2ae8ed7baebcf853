// Decoding one exposure of a camera's pixel stream into the images of a
// buffer, following the decode groups of the camera's current script: the
// stream is consumed exactly in the order the script read it.
#include <cstring>
#include <vector>

#include "emlib/buf/buf_internal.h"
#include "emlib/core/core_internal.h"
#include "emlib/exp/exp_state.h"

namespace orva::emlib::buf {
namespace {

// Working arrays kept between decodes, so a steady stream of decodes
// allocates nothing. Decodes do not run concurrently.
struct Scratch {
    std::vector<u16*> images;    // write positions of the decoding loop
    std::vector<u16*> pointers;  // pixel blocks of the exposure being decoded
    std::vector<std::uint64_t> counts;
};
Scratch& Work() {
    static Scratch scratch;
    return scratch;
}

// One more than the largest region index of the groups; 1 without groups.
std::size_t ImageCount(const ScriptGroup* groups) {
    std::size_t count = 1;
    for (const ScriptGroup* g = groups; g != nullptr; g = g->next)
        for (u16 i = 0; i < g->count; ++i)
            if (std::size_t{g->entries[i].region} + 1 > count) count = g->entries[i].region + 1u;
    return count;
}

}  // namespace

std::uint64_t GroupPixels(const ScriptGroup* groups) {
    std::uint64_t pixels = 0;
    for (const ScriptGroup* g = groups; g != nullptr; g = g->next)
        for (u16 i = 0; i < g->count; ++i) pixels += std::uint64_t{g->repeat} * g->entries[i].width;
    return pixels;
}

void DecodeGroups(const ScriptGroup* groups, const u16* stream, u16* const* images) {
    // Each image's write position moves on as its rows arrive.
    std::vector<u16*>& at = Work().images;
    const std::size_t count = ImageCount(groups);
    at.assign(images, images + count);
    for (const ScriptGroup* g = groups; g != nullptr; g = g->next)
        for (u16 r = 0; r < g->repeat; ++r)
            for (u16 i = 0; i < g->count; ++i) {
                const ScriptGroupEntry& e = g->entries[i];
                std::memcpy(at[e.region], stream, std::size_t{e.width} * sizeof(u16));
                at[e.region] += e.width;
                stream += e.width;
            }
}

u16 GroupsFitBuffer(const ScriptGroup* groups, const ImageBuffer& buffer) {
    if (buffer.bitDepth != 2 && buffer.bitDepth != 3) return C29_BIT_DEPTHS_DIFFER;
    if (ImageCount(groups) > static_cast<std::size_t>(buffer.imgTotal < 0 ? 0 : buffer.imgTotal))
        return C04_INVALID_IMG_NUM;
    std::vector<std::uint64_t>& rows = Work().counts;
    rows.assign(static_cast<std::size_t>(buffer.imgTotal), 0);
    for (const ScriptGroup* g = groups; g != nullptr; g = g->next)
        for (u16 i = 0; i < g->count; ++i) {
            const ScriptGroupEntry& e = g->entries[i];
            if (e.width != buffer.map[e.region].columns) return C29_IMAGE_SIZES_DIFFER;
            rows[e.region] += g->repeat;
        }
    for (std::size_t r = 0; r < ImageCount(groups) && groups != nullptr; ++r)
        if (rows[r] != buffer.map[r].rows) return C29_IMAGE_SIZES_DIFFER;
    return 0;
}

}  // namespace orva::emlib::buf

using namespace orva::emlib;
using namespace orva::emlib::buf;

rs_bool pm_decode_pixel_stream(i16 hcam, u16* frame, u16** image_pointers) {
    const exp::ExpState* state = exp::StateOf(hcam);
    if (state == nullptr) {
        core::SetError(C32_NO_EXPOSURE_STATE);
        return 0;
    }
    if (frame == nullptr || image_pointers == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    DecodeGroups(state->groups, frame, image_pointers);
    return 1;
}

rs_bool pv_decode_pixel_stream(i16 hcam, void* frame, i16 hbuf, u16 exp_num) {
    if (pl_cam_check(hcam) == 0) return 0;
    const exp::ExpState* state = exp::StateOf(hcam);
    if (state == nullptr) {
        core::SetError(C32_NO_EXPOSURE_STATE);
        return 0;
    }
    if (frame == nullptr) {
        core::SetError(C0_NULL_POINTER);
        return 0;
    }
    u16 year = 0, millisecond = 0;
    u8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (pv_sys_get_time_stamp(&year, &month, &day, &hour, &minute, &second, &millisecond) == 0)
        return 0;
    const i16 exposure = static_cast<i16>(exp_num);
    pl_buf_set_exp_date(hbuf, exposure, static_cast<i16>(year), month, day, hour, minute, second,
                        millisecond);
    const std::size_t images = ImageCount(state->groups);
    std::vector<u16*>& pointers = Work().pointers;
    pointers.assign(images, nullptr);
    for (std::size_t i = 0; i < images; ++i) {
        i16 himg = 0;
        void* pixels = nullptr;
        if (pl_buf_get_img_handle(hbuf, exposure, static_cast<i16>(i), &himg) == 0 ||
            pl_buf_get_img_ptr(himg, &pixels) == 0)
            return 0;
        pointers[i] = static_cast<u16*>(pixels);
    }
    // The images must take exactly what the groups write, before any pixel moves.
    if (const u16 code = GroupsFitBuffer(state->groups, *ValidBuffer(hbuf))) {
        core::SetError(code);
        return 0;
    }
    if (core::Entry(hcam).driverType != 0) {
        // Plug-in cameras decode through the plug-in path, not built here.
        core::SetError(C3_BAD_CONTROLLER);
        return 0;
    }
    return pm_decode_pixel_stream(hcam, static_cast<u16*>(frame), pointers.data());
}
