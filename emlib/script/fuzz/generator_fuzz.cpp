// Feeds the readout-script generator arbitrary camera records, regions,
// exposure modes and times: it either fails with one of its codes or yields
// a script under its limit whose groups add up to its pixel count and name
// only the regions it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emlib/script/fuzz/generator_input.h"
#include "emlib/script/generator.h"

using namespace orva::emlib;
using namespace orva::emlib::fuzzing;

namespace {

// Lists the codes Generate may return for a fuzz input. C0_NULL_POINTER and C31_MEMALLOC_FAILED
// are not in it, so either of them aborts the run just as a wrong script does.
bool KnownFailure(u16 code) {
    switch (code) {
        case C32_SCRIPT_TOO_COMPLEX:
        case C32_REGIONS_OVERLAP:
        case C32_BAD_SERIAL_BINNING:
        case C32_BAD_PARALLEL_BINNING:
        case C32_MIXED_PARALLEL_BINNING:
        case C32_UNALIGNED_REGION:
        case C32_REGION_OFF_CCD:
        case C32_BAD_IO_PORT_KIND:
        case C04_TIME_OUT_OF_RANGE:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GeneratorHeader h{};
    if (size < sizeof h) return 0;
    std::memcpy(&h, data, sizeof h);
    data += sizeof h;
    size -= sizeof h;
    // A stored count above the cap is lowered to it, so 200 is read as 16 regions, while the size
    // test below rejects input that holds fewer whole regions than that.
    const std::size_t count = std::min<std::size_t>(h.regionCount, kMaxFuzzRegions);
    if (size < count * sizeof(rgn_type)) return 0;
    std::vector<rgn_type> regions(count);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (count > 0) std::memcpy(regions.data(), data, count * sizeof(rgn_type));
    data += count * sizeof(rgn_type);
    size -= count * sizeof(rgn_type);
    // Sized once and never grown, because the lists in info.io keep pointers to these elements.
    // The packed action takes 6 bytes, so 20 bytes left over give 3 actions and the last 2 bytes
    // are ignored.
    std::vector<IoScriptAction> actions(std::min(size / sizeof(GeneratorAction), kMaxFuzzActions));
    ScriptCameraInfo info{};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        GeneratorAction a{};
        std::memcpy(&a, data + i * sizeof a, sizeof a);
        // A stored state of 250 becomes 2.5, and negative ones stay negative because the field is
        // signed.
        actions[i] = IoScriptAction{a.address, a.kind, a.state / 100.0, nullptr};
        // Appended at the end of its location's list.
        IoScriptAction** tail = &info.io[a.location % IO_SCRIPT_LOCATIONS];
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = &actions[i];
    }
    info.serialSize = h.serialSize;
    info.parallelSize = h.parallelSize;
    info.prescan = h.prescan;
    info.postscan = h.postscan;
    info.premask = h.premask;
    info.postmask = h.postmask;
    info.preflash = h.preflash;
    info.clearCycles = h.clearCycles;
    info.openDelay = h.openDelay;
    info.closeDelay = h.closeDelay;
    info.clearMode = h.clearMode;
    info.shutterOpenMode = h.shutterOpenMode;
    info.mppSelectable = h.flags & 1;
    info.frameCapable = (h.flags >> 1) & 1;
    info.flagFT = (h.flags >> 2) & 1;
    info.flagMPP = (h.flags >> 3) & 1;
    info.flagALT = (h.flags >> 4) & 1;
    info.expResolution = h.expResolution;

    script::Request rq;
    rq.maxOps = h.maxOps;
    rq.expTotal = h.expTotal;
    rq.rgnTotal = static_cast<u16>(count);
    rq.regions = regions.data();
    rq.expMode = h.expMode;
    rq.exposureTime = h.exposureTime;
    rq.preampOff = h.preampOff;
    rq.altClear = (h.flags >> 5) & 1;
    rq.scriptedIo = (h.flags >> 6) & 1;
    rq.bufferMode = (h.flags >> 7) & 1;

    // sendModeCommand stays empty, so Run goes straight on to emitting operations.
    ReadoutScript* s = nullptr;
    if (pm_script_alloc(8192, &s) == 0) std::abort();
    u32 pixels = 0;
    const u16 code = script::Generate(rq, info, *s, &pixels);
    if (code == 0) {
        // Equality is a failure too: a script that fills its limit must come back as
        // C32_SCRIPT_TOO_COMPLEX, not as 0.
        if (s->count >= std::min<u16>(rq.maxOps, s->maxOps)) std::abort();
        u32 sum = 0;
        for (const ScriptGroup* g = s->groups; g != nullptr; g = g->next)
            for (u16 i = 0; i < g->count; ++i) {
                // An entry holds the region's index in the request, so it has to stay below count.
                if (g->entries[i].region >= count) std::abort();
                sum += static_cast<u32>(g->repeat) * g->entries[i].width;
            }
        if (sum != pixels) std::abort();
    } else if (!KnownFailure(code)) {
        std::abort();
    }
    pm_script_free(s);
    return 0;
}
