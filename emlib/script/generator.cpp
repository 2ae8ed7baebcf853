// The readout-script generator: region ordering, band boundaries, the
// exposure encoding and the operation list of one acquisition, with the
// decode groups that describe the pixel stream the script produces.
#include "emlib/script/generator.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi.h"

namespace orva::emlib::script {
namespace {

// Appends 3-byte operations to one script's area up to a byte limit; later
// appends are dropped, and reaching the limit makes the script too complex.
class OpWriter {
public:
    // The limit is in bytes and a multiple of 3, as is the position, so the test at the start of
    // Load guarantees room for all three bytes of an operation.
    OpWriter(u8* area, u32 maxOps) : area_(area), limit_(maxOps * 3) {}
    void Load(u8 op, u32 argument) {
        if (position_ >= limit_) return;
        // The argument goes high byte first, ahead of the operation: 0x0130 with operation 7 is
        // stored as 01 30 07.
        area_[position_] = static_cast<u8>((argument >> 8) & 0xFF);
        area_[position_ + 1] = static_cast<u8>(argument & 0xFF);
        area_[position_ + 2] = op;
        position_ += 3;
    }
    u32 Position() const { return position_; }
    // A script that ends right at the limit also counts as full, since it can't be told from one
    // whose later operations were dropped. At most maxOps - 1 operations are therefore accepted.
    bool Full() const { return position_ >= limit_; }

private:
    u8* area_;
    u32 limit_;
    u32 position_ = 0;
};

// The writer of the generation in progress; generations do not overlap.
OpWriter* gWriter = nullptr;

// Ties gWriter to a scope, so that no way out of Run leaves it pointing at a dead local. The
// destructor sets null and not the previous writer, so two of these must not be nested.
class CurrentWriter {
public:
    explicit CurrentWriter(OpWriter& writer) { gWriter = &writer; }
    ~CurrentWriter() { gWriter = nullptr; }
    CurrentWriter(const CurrentWriter&) = delete;
    CurrentWriter& operator=(const CurrentWriter&) = delete;
};

void Load(u8 op, u32 argument = 0) {
    if (gWriter != nullptr) gWriter->Load(op, argument);
}

// A state converted to an integer by truncation toward zero, as the 16-bit
// argument keeps its low bits; values beyond any integer give 0.
u32 Truncated(double value) {
    // The test comes first because casting a double outside the range of int64 is undefined.
    // Within it, -1.5 becomes -1 and then 0xFFFF, and 70000 keeps 4464.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return 0;
    return static_cast<u32>(static_cast<std::int64_t>(value) & 0xFFFF);
}

bool ClearModeOneOrFive(i16 mode) { return mode == 1 || mode == 5; }

// Releases a chain that was only partly built.
void FreeChain(ScriptGroup*& head) {
    pm_script_free_groups(head);
    head = nullptr;
}

// One generation: its settings, the camera values it may change (frame
// transfer halves the rows) and its error code.
class Generation {
public:
    Generation(const Request& rq, ScriptCameraInfo& info) : rq_(rq), info_(info) {}

    u16 Run(ReadoutScript& script, u32* pixels) {
        const u16 n = rq_.rgnTotal;
        if (n > 0 && rq_.regions == nullptr) return C0_NULL_POINTER;
        try {
            ordered_.resize(n);
            positions_.resize(n);
            bounds_.resize(2u * n + 2u);
            band_.reserve(n);
        } catch (const std::bad_alloc&) {
            return C31_MEMALLOC_FAILED;
        }
        std::vector<rgn_type> input(rq_.regions, rq_.regions + n);
        // Lent to pm_order_region_list as its output. ordered_ dies with this object, so each
        // return below puts the pointer back to null.
        info_.ordered = ordered_.data();
        if (pm_order_region_list(input.data(), n, positions_.data(), &info_) == 0) {
            info_.ordered = nullptr;
            return static_cast<u16>(orva::emlib::core::ErrorCode());
        }
        // The exposure's encoding is settled before anything is emitted.
        const u32 res = info_.expResolution;
        // Modes 2 and 5 do not use the encoded time; q_ and r_ then stay 0, as for a zero
        // exposure, and no timer base is emitted.
        if (rq_.exposureTime != 0 && rq_.expMode != 2 && rq_.expMode != 5) {
            std::uint64_t t = rq_.exposureTime;
            // With shutter mode 0 both delays are added to the exposure, times 1000 when the
            // resolution is non-zero: delays of 5 and 3 then add 8000. The 64-bit sum cannot wrap.
            if (info_.shutterOpenMode == 0)
                t += (std::uint64_t{info_.openDelay} + info_.closeDelay) * (res != 0 ? 1000 : 1);
            if (!EncodeExposure(t, res, &q_, &r_)) {
                info_.ordered = nullptr;
                return C04_TIME_OUT_OF_RANGE;
            }
        }
        const u16 room = std::min(rq_.maxOps, script.maxOps);
        OpWriter writer(script.ops, room);
        const CurrentWriter current(writer);
        FreeChain(script.groups);
        script.count = 0;
        // Sent after the region and time checks, so a request they refuse never reaches the
        // command.
        if (rq_.sendModeCommand) {
            if (const u16 code = rq_.sendModeCommand()) {
                info_.ordered = nullptr;
                return code;
            }
        }
        Emit(script, pixels);
        info_.ordered = nullptr;
        // Set on failure as well, then covering the operations written before the error. An error
        // from Emit takes precedence over a full script.
        script.count = static_cast<u16>(writer.Position() / 3);
        if (error_ == 0 && writer.Full()) error_ = C32_SCRIPT_TOO_COMPLEX;
        return error_;
    }

private:
    void Io(int location) { EmitIoList(rq_.scriptedIo, info_.io[location], &error_); }

    // Clears all rows, masks included, in one shift when the product fits 16 bits: 500 rows 100
    // times is a shift of 50000, while 1000 rows 100 times needs a repeat loop. clearCycles must
    // not be 0 because of the division; the callers test it.
    void ClearBlock(bool alternate) {
        const u32 c = info_.clearCycles;
        const u32 rows = u32{info_.parallelSize} + info_.premask + info_.postmask;
        const u8 op = alternate ? kOpAltClear : kOpParallelShift;
        if (65535 / c < rows) {
            Load(kOpRepeat, c);
            Load(op, rows);
            Load(kOpRepeatEnd);
        } else {
            Load(op, rows * c);
        }
    }

    // Writes the operations in the order they run. Loop starts and ends are chosen by the same
    // conditions in two places and must stay paired.
    void Emit(ReadoutScript& script, u32* pixels) {
        const ScriptCameraInfo& in = info_;
        const i16 mode = rq_.expMode;
        const i16 clear = in.clearMode;
        const i16 shutter = in.shutterOpenMode;
        const u32 c = in.clearCycles;
        const u32 res = in.expResolution;
        const bool preampOff = rq_.preampOff < rq_.exposureTime && mode != 5;
        Load(kOpStart);
        Load(in.flagALT != 0 ? kOpClockAlt : kOpClockNormal);
        if (in.mppSelectable != 0) Load(in.flagMPP != 0 ? kOpMppOn : kOpMppOff);
        // One serial binning for every region is set once up front.
        const u16 n = rq_.rgnTotal;
        // The serial binning last set in the script. 0 means unknown and differs from any
        // region's, since ordering rejects a binning of 0, so it forces a new kOpSerialBin.
        binning_ = 0;
        if (n > 0 && std::all_of(ordered_.begin(), ordered_.end(),
                                 [&](const rgn_type& g) { return g.sbin == ordered_[0].sbin; })) {
            binning_ = ordered_[0].sbin;
            Load(kOpSerialBin, binning_);
        }
        // Shutter mode 0 closes once here and never opens; 2 opens before the loop and closes
        // after it; 1 and 3 open and close within each exposure, 3 ahead of the clears and 1
        // behind them.
        if (shutter == 0) CloseShutter();
        // Mode 4 has no timer base because it passes r_ to kOpFlash itself.
        if (r_ != 0 && mode != 4) Load(kOpTimerBase, r_);
        if (in.frameCapable != 0) Load(kOpFrameTransfer);
        if (shutter == 2) OpenShutter();
        if (clear == 2 || clear == 4) {
            if (mode == 3)
                Load(kOpClearA);
            else if (c != 0)
                ClearBlock(rq_.altClear);
        } else if (mode == 3) {
            Load(kOpClearB);
        }
        bool loop = false;
        if (ClearModeOneOrFive(clear) && c != 0) ClearBlock(rq_.altClear);
        if (rq_.bufferMode == 0) {
            if (rq_.expTotal > 1) {
                Load(kOpRepeat, rq_.expTotal);
                loop = true;
            }
        } else {
            // Two nested repeats of 65535 make about 4.29 billion passes; both need their own
            // kOpRepeatEnd at the end.
            Load(kOpRepeat, 0xFFFF);
            Load(kOpRepeat, 0xFFFF);
            loop = true;
        }
        if (preampOff) Load(kOpPreampOff);
        if (shutter == 3) OpenShutter();
        if (mode == 1 || mode == 2) {
            Load(ClearModeOneOrFive(clear) ? kOpClearA : kOpClearB);
        } else if (ClearModeOneOrFive(clear) && c != 0) {
            ClearBlock(rq_.altClear && !loop);
        }
        if (in.preflash != 0) {
            Io(2);
            Load(kOpFlash, in.preflash);
            Io(3);
        }
        if (shutter == 1) OpenShutter();
        const u8 timerOp = res != 0 ? kOpExposeTimerFine : kOpExposeTimer;
        if (mode == 2) {
            Io(4);
            Load(kOpExposeMode2);
            Io(5);
        } else if (mode == 5) {
            Io(4);
            Load(timerOp, 1);
            Io(5);
        } else if (mode == 4) {
            Io(2);
            Load(kOpFlash, r_);
            Io(3);
        } else if (rq_.exposureTime != 0) {
            Io(4);
            Load(timerOp, q_);
            Io(5);
        }
        if (shutter == 1 || shutter == 3) CloseShutter();
        if (preampOff) Load(kOpPreampOn);
        parallel_ = in.parallelSize;
        premask_ = in.premask;
        if (in.flagFT != 0) {
            // Half the rows, rounded up, are shifted: 1025 give 513. If the mask is at least as
            // large as the chip, the mask is shifted instead and the bands start at row 0.
            if (premask_ < parallel_) {
                parallel_ = static_cast<u16>((u32{parallel_} + 1) / 2);
                Load(kOpParallelShift, parallel_);
            } else {
                Load(kOpParallelShift, premask_);
                premask_ = 0;
            }
            Load(kOpAfterShift);
        }
        Bands(script, pixels);
        // Bands marks the end only when an empty band reaches it, so an image read to its last row
        // is marked here.
        if (!imageEnd_) {
            Load(kOpImageEnd);
            Io(7);
        }
        if (error_ != 0) return;
        if (in.flagFT != 0) Load(kOpFrameTransfer);
        if (rq_.bufferMode == 0) {
            if (rq_.expTotal > 1) Load(kOpRepeatEnd);
        } else {
            Load(kOpRepeatEnd);
            Load(kOpRepeatEnd);
        }
        if (shutter == 2) CloseShutter();
        if (clear == 3 || clear == 4 || clear == 5) Load(kOpFinalClear);
        Load(kOpEnd);
    }

    void OpenShutter() {
        Io(0);
        Load(kOpShutterOpen);
        Io(1);
    }
    void CloseShutter() {
        Io(8);
        Load(kOpShutterClose);
        Io(9);
    }

    // The bands of rows between consecutive boundaries, each read or shifted away.
    void Bands(ReadoutScript& script, u32* pixels) {
        const ScriptCameraInfo& in = info_;
        const u16 n = rq_.rgnTotal;
        const i16 count = pm_set_boundaries(bounds_.data(), ordered_.data(), static_cast<i16>(n),
                                            static_cast<i16>(premask_),
                                            static_cast<i16>(u32{parallel_} + in.postmask));
        const u32 lineSkip = 2 * (u32{in.serialSize} + in.prescan + in.postscan);
        *pixels = 0;
        ScriptGroup** tail = &script.groups;
        for (i16 b = 1; b < count && error_ == 0; ++b) {
            const int lo = bounds_[b - 1];
            const int hi = bounds_[b];
            // Each region edge is itself a boundary, so a region covers the rows lo to hi - 1
            // fully or not at all. band_ inherits the column order of ordered_.
            band_.clear();
            for (u16 j = 0; j < n; ++j)
                if (ordered_[j].p1 < hi && ordered_[j].p2 >= lo) band_.push_back(j);
            if (band_.empty()) {
                // The end of the image area is marked once, at the first band
                // that reaches it.
                if (hi >= parallel_ && !imageEnd_) {
                    Load(kOpImageEnd);
                    Io(7);
                    imageEnd_ = true;
                }
                Load(kOpParallelShift, static_cast<u32>(hi - lo));
                if (hi < parallel_) Load(kOpSerialSkip, lineSkip);
                continue;
            }
            // An empty first band ending inside the image loads this skip itself, so only a first
            // band that is read needs it here.
            if (b == 1) Load(kOpSerialSkip, lineSkip);
            const u16 k = ordered_[band_[0]].pbin;
            // A band's rows are binned together, so its regions must share one parallel binning. A
            // region begun in an earlier band must also have whole bins behind it: with binning 4
            // from row 10, a band may start at 18 but not at 16.
            for (u16 j : band_) {
                const rgn_type& g = ordered_[j];
                if (g.pbin != k) {
                    error_ = C32_MIXED_PARALLEL_BINNING;
                } else if (g.p1 < lo && (lo - g.p1) % k != 0) {
                    error_ = C32_UNALIGNED_REGION;
                }
                if (error_ != 0) return;
            }
            const u16 s = ordered_[band_[0]].sbin;
            // One binning for the band is set once, outside the row repeat. With mixed ones, the
            // repeat's next pass would start with the last region's binning, so binning_ is
            // cleared to make the first region set its own each time.
            const bool same = std::all_of(band_.begin(), band_.end(),
                                          [&](u16 j) { return ordered_[j].sbin == s; });
            if (same && s != binning_) {
                Load(kOpSerialBin, s);
                binning_ = s;
            } else if (!same) {
                binning_ = 0;
            }
            Io(6);
            const u32 repeat = static_cast<u32>(hi - lo) / k;
            if (repeat > 1) Load(kOpRepeat, repeat);
            ScriptGroup* group = NewGroup(static_cast<u16>(repeat), static_cast<u16>(band_.size()));
            if (group == nullptr) return;
            *tail = group;
            tail = &group->next;
            Load(kOpParallelBin, k);
            if (in.prescan != 0) Load(kOpPrescan, in.prescan);
            // The column reached so far. Reads move it by whole bins: regions 2-11 and 30-39
            // binned by 2 give skip 2, read 5, skip 18, read 5. The skips can't go negative
            // because the band's regions are sorted and do not overlap.
            u32 position = 0;
            for (std::size_t e = 0; e < band_.size(); ++e) {
                const rgn_type& g = ordered_[band_[e]];
                if (g.s1 != position) Load(kOpSerialSkip, g.s1 - position);
                if (g.sbin != binning_) {
                    binning_ = g.sbin;
                    Load(kOpSerialBin, g.sbin);
                }
                const u32 w = (u32{g.s2} + 1 - g.s1) / g.sbin;
                Load(kOpSerialRead, w);
                position = g.s1 + w * g.sbin;
                // positions_ maps the sorted index back to the one in the request.
                group->entries[e] = ScriptGroupEntry{positions_[band_[e]], static_cast<u16>(w)};
                *pixels += static_cast<u32>(group->repeat) * w;
            }
            const u32 end = u32{in.serialSize} + in.postscan;
            if (end != position) Load(kOpSerialSkip, end - position);
            if (repeat > 1) Load(kOpRepeatEnd);
        }
    }

    // Returns a group whose entries are still unset; Bands fills them all. On failure it frees
    // what it allocated, sets error_ and returns null, while groups already linked stay with the
    // script.
    ScriptGroup* NewGroup(u16 repeat, u16 entries) {
        auto* group = static_cast<ScriptGroup*>(pv_malloc(sizeof(ScriptGroup), 0));
        if (group == nullptr) {
            error_ = C31_MEMALLOC_FAILED;
            return nullptr;
        }
        group->entries = static_cast<ScriptGroupEntry*>(
            pv_malloc(static_cast<u32>(sizeof(ScriptGroupEntry) * entries), 0));
        if (group->entries == nullptr) {
            pv_free(group, 0);
            error_ = C31_MEMALLOC_FAILED;
            return nullptr;
        }
        group->repeat = repeat;
        group->count = entries;
        group->next = nullptr;
        return group;
    }

    const Request& rq_;
    ScriptCameraInfo& info_;
    std::vector<rgn_type> ordered_;
    std::vector<u16> positions_;
    std::vector<i16> bounds_;
    std::vector<u16> band_;
    u32 q_ = 0, r_ = 0;
    u16 binning_ = 0;
    u16 parallel_ = 0, premask_ = 0;
    bool imageEnd_ = false;
    u16 error_ = 0;
};

}  // namespace

// Splits t into q times r, both within 16 bits. With resolution 0, 120000 gives 2 of 60000,
// otherwise 120 of 1000. *q and *r are left alone on failure.
bool EncodeExposure(std::uint64_t t, u32 resolution, u32* q, u32* r) {
    std::uint64_t repeat = 1, base = t;
    if (t < 65536) {
        repeat = t == 0 ? 0 : 1;
    } else if (resolution == 0 && t % 60000 == 0) {
        repeat = t / 60000;
        base = 60000;
    } else if (t % 1000 == 0 && t < 65535000) {
        repeat = t / 1000;
        base = 1000;
    } else {
        // Halving drops remainders, so the result can fall short: 70001 becomes 2 of 35000.
        while (base > 65535) {
            base /= 2;
            repeat *= 2;
        }
    }
    if (repeat > 65535) return false;
    *q = static_cast<u32>(repeat);
    *r = static_cast<u32>(base);
    return true;
}

// An unknown kind does not stop the walk, and the later actions are still emitted. *error is
// written only in that case, so the caller must set it beforehand.
i16 EmitIoList(bool scriptedIo, const IoScriptAction* first, u16* error) {
    if (!scriptedIo) return 0;
    for (const IoScriptAction* a = first; a != nullptr; a = a->next) {
        Load(kOpIoPort, a->address);
        if (a->kind == 0)
            Load(kOpIoTtl, Truncated(a->state));
        else if (a->kind == 1)
            Load(kOpIoDac, Truncated(a->state * 1000.0));
        else
            *error = C32_BAD_IO_PORT_KIND;
    }
    return 1;
}

u16 Generate(const Request& request, ScriptCameraInfo& info, ReadoutScript& script, u32* pixels) {
    if (pixels == nullptr || script.ops == nullptr) return C0_NULL_POINTER;
    try {
        Generation generation(request, info);
        return generation.Run(script, pixels);
    } catch (const std::bad_alloc&) {
        gWriter = nullptr;
        return C31_MEMALLOC_FAILED;
    }
}

}  // namespace orva::emlib::script

using namespace orva::emlib::script;

void pm_script_load_op(u8 op, u16 argument) { Load(op, argument); }

// Checks the regions, trims them to whole bins, sorts them by first column and rejects overlaps.
// The results are written last, so a failure leaves info->ordered and positions untouched, and
// regions itself is only read.
rs_bool pm_order_region_list(rgn_type* regions, u16 count, u16* positions, ScriptCameraInfo* info) {
    if ((count > 0 && (regions == nullptr || positions == nullptr)) || info == nullptr ||
        (count > 0 && info->ordered == nullptr)) {
        pv_set_error_code(C0_NULL_POINTER);
        return 0;
    }
    struct Placed {
        rgn_type region;
        u16 position;
    };
    std::vector<Placed> placed;
    placed.reserve(count);
    for (u16 i = 0; i < count; ++i) {
        rgn_type g = regions[i];
        u16 code = 0;
        // The order matters: once the ends are known to be in order, the sizes below are at least
        // 1, and a zero binning is refused before the modulo that follows.
        if (g.s2 < g.s1 || g.s2 >= info->serialSize || g.p2 < g.p1 || g.p2 >= info->parallelSize)
            code = C32_REGION_OFF_CCD;
        else if (g.sbin == 0 || g.sbin > g.s2 - g.s1 + 1)
            code = C32_BAD_SERIAL_BINNING;
        else if (g.pbin == 0 || g.pbin > g.p2 - g.p1 + 1)
            code = C32_BAD_PARALLEL_BINNING;
        if (code != 0) {
            pv_set_error_code(static_cast<i16>(code));
            return 0;
        }
        // Columns 2-12 binned by 2 are 11 wide, so the end moves to 11. The overlap test below
        // sees the trimmed ends.
        g.s2 = static_cast<u16>(g.s2 - (g.s2 - g.s1 + 1) % g.sbin);
        g.p2 = static_cast<u16>(g.p2 - (g.p2 - g.p1 + 1) % g.pbin);
        placed.push_back({g, i});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.region.s1 < b.region.s1; });
    for (std::size_t j = 0; j < placed.size(); ++j) {
        const rgn_type& a = placed[j].region;
        for (std::size_t k = j + 1; k < placed.size(); ++k) {
            const rgn_type& b = placed[k].region;
            if (b.s1 <= a.s2 && b.p1 <= a.p2 && a.p1 <= b.p2) {
                pv_set_error_code(C32_REGIONS_OVERLAP);
                return 0;
            }
        }
    }
    for (std::size_t j = 0; j < placed.size(); ++j) {
        info->ordered[j] = placed[j].region;
        positions[j] = placed[j].position;
    }
    return 1;
}

// Returns how many distinct boundaries it wrote, in ascending order, or 0 for null input. The
// buffer must hold 2 * count + 2 values, since duplicates go last: rows 3-12 twice, no mask and
// end 48 give 0, 3, 13, 48.
i16 pm_set_boundaries(i16* boundaries, const rgn_type* ordered, i16 count, i16 premask, i16 end) {
    if (boundaries == nullptr || (count > 0 && ordered == nullptr)) return 0;
    i16 n = 0;
    boundaries[n++] = static_cast<i16>(-premask);
    for (i16 i = 0; i < count; ++i) {
        boundaries[n++] = static_cast<i16>(ordered[i].p1);
        boundaries[n++] = static_cast<i16>(ordered[i].p2 + 1);
    }
    boundaries[n++] = end;
    std::sort(boundaries, boundaries + n);
    return static_cast<i16>(std::unique(boundaries, boundaries + n) - boundaries);
}
