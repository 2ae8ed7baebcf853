// The levels stage: three lookup tables from black, white, white value,
// gamma and colour scale, the conversion to 8-bit display data, the
// 180-degree rotation and the mirror.
#include <algorithm>
#include <cmath>

#include "capture/display/display_pipeline.h"
#include "capture/display/image_format.h"
#include "capture/display/pixel_kernels.h"
#include "tessmar_profile.h"

namespace orva::capture {

namespace {

// One entry for each value of a 16-bit sample, so the mapping loops can index without a bounds
// check.
constexpr std::uint32_t kTableEntries = 65536;

bool IsBayer(std::uint32_t format) { return format == cvfmtBayer8 || format == cvfmtBayer16; }

// Table of each site of a Bayer cell (first row, then second row) by pattern.
constexpr std::uint8_t kBayerSite[4][2][2] = {
    {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};

// Output format of the stage for an input format.
std::uint32_t OutputFormat(std::uint32_t in, bool separate, bool depth8) {
    std::uint32_t out = in;
    // Separate channel levels need a pixel with three samples, so mono input is widened; otherwise
    // it stays mono.
    if (in == cvfmtMono8) out = separate ? cvfmtBgrx32 : cvfmtMono8;
    if (in == cvfmtMono16) out = separate ? cvfmtRgb48 : cvfmtMono16;
    // Applied to the format chosen above: mono 16 with separate levels first becomes RGB48 and
    // here BGRx. Formats named in neither step go out as they came.
    if (depth8) {
        if (out == cvfmtMono8 || out == cvfmtMono16 || out == cvfmtRgb48 || out == cvfmtBgrx32)
            out = cvfmtBgrx32;
        else if (IsBayer(out))
            out = cvfmtBayer8;
    }
    return out;
}

}  // namespace

// Works in two steps: curve holds the output for each scaled input, then table looks that curve up
// for each raw sample. table must have room for 65536 entries and curve for 2 to the power of
// inBits. On false neither is written.
bool BuildLevelTable(std::uint32_t inBits, std::uint32_t outBits, const LevelChannel& ch,
                     bool useScale, std::uint16_t* table, std::uint16_t* curve) {
    // These limits keep the shifts below from going negative and the table within 65536 entries.
    if (outBits < 8 || outBits > 16 || inBits < 1 || inBits > 16) return false;
    const std::uint32_t n = 1u << inBits;
    // Levels are given on a 16-bit scale and brought down to the input depth. For 12 bits the
    // shift is 4: black 4096 becomes 256 and white 0xFFFF becomes 4095.
    const std::uint32_t shift = 16 - inBits;
    const std::uint32_t black = ch.black >> shift;
    const std::uint32_t white = ch.white >> shift;
    const std::uint32_t cap = ch.whiteValue >> shift;
    // Brought to the output depth instead: 0xFFFF gives 255 for 8 bits.
    const std::uint32_t maxOut = ch.whiteValue >> (16 - outBits);
    // Gamma is in thousandths, so 1000 is a straight line.
    const double exponent = ch.gamma / 1000.0;

    // The curve over the scaled input j.
    if (black < white) {
        // t climbs from 0 at black towards 1 at white. With black 0, white 255, gamma 1000 and a
        // maximum of 255, input 128 gives 128.5 with the rounding half, stored as 128.
        const double step = 1.0 / (white - black);
        double t = 0.0;
        for (std::uint32_t j = 0; j < n; ++j) {
            if (j < black) {
                curve[j] = 0;
            } else if (j >= white) {
                curve[j] = static_cast<std::uint16_t>(maxOut);
            } else {
                const double v = std::pow(t, exponent) * maxOut + 0.5;
                curve[j] = static_cast<std::uint16_t>(std::min(v, static_cast<double>(maxOut)));
                t += step;
            }
        }
    } else {
        // black = white: 0 below, the maximum from black on; white < black:
        // the maximum below white, 0 from white on.
        for (std::uint32_t j = 0; j < n; ++j) {
            const bool low = black == white ? j < black : j >= white;
            curve[j] = low ? 0 : static_cast<std::uint16_t>(maxOut);
        }
    }
    // The scale is in thousandths too; 1000 leaves the input as it is.
    const std::uint32_t scale = useScale ? ch.scale : 1000;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double scaled = static_cast<double>(i) * scale / 1000.0 + 0.5;
        // Sample 100 at scale 1500 gives 150.5 and so curve entry 150. The limit is applied while
        // the value is still a double, so a large scale cannot overflow the conversion.
        const auto j = static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(cap)));
        table[i] = curve[std::min(j, n - 1)];
    }
    // Samples above the stated bit depth read the same entry as the largest valid one.
    std::fill(table + n, table + kTableEntries, table[n - 1]);
    return true;
}

// The work tables get their full size once here and are reused for each frame.
CLevelsStage::CLevelsStage()
    : curve_(kTableEntries), packed_(kTableEntries), check_(kTableEntries) {
    for (LevelTable& t : tables_) {
        t.data.assign(kTableEntries, 0);
        t.data8.assign(kTableEntries, 0);
    }
}

// Chooses the output format and depth, rebuilds the tables whose inputs have changed, and returns
// true when the input can be passed on without a conversion. Must run before Process, which relies
// on these tables.
bool CLevelsStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
                         DisplayTransform* transform) {
    const std::uint32_t d = depth8_ ? 8 : in->bitDepth;
    const std::uint32_t format = OutputFormat(in->format, params.separate != 0, depth8_);
    useScale_ = IsBayer(in->format);
    // Scales belong to Bayer input. Resetting them in params itself means useScale_ needs no place
    // in the comparison below: without scaling the stored scale is 1000, which gives the same
    // table either way.
    if (!useScale_) {
        for (LevelChannel& ch : params.channel) ch.scale = 1000;
    }
    bool identity = true;
    for (int c = 0; c < 3; ++c) {
        LevelTable& t = tables_[c];
        const LevelChannel& ch = params.channel[c];
        // A table is kept from frame to frame as long as both depths and its levels are the same.
        // One that failed to build stays invalid and is tried again next time.
        if (!t.valid || t.inBits != in->bitDepth || t.outBits != d || !(t.built == ch)) {
            t.valid = BuildLevelTable(in->bitDepth, d, ch, useScale_, t.data.data(), curve_.data());
            for (std::uint32_t i = 0; i < kTableEntries; ++i)
                t.data8[i] = static_cast<std::uint8_t>(t.data[i]);
            t.inBits = in->bitDepth;
            t.outBits = static_cast<std::uint16_t>(d);
            t.built = ch;
            // True when each valid sample maps to itself: same depth, full range, straight curve
            // and no scaling.
            t.identity = t.inBits == t.outBits && ch.black == 0 && ch.white == 0xFFFF &&
                         ch.whiteValue == 0xFFFF && ch.gamma == 1000 &&
                         (!useScale_ || ch.scale == 1000);
            // PackBgrx compares this count to learn that its combined table is out of date.
            ++tableBuilds_;
        }
        identity = identity && t.identity;
    }
    // The mirror needs no test here: it is applied in MapToBgrx alone, which handles mono turned
    // into BGRx, and there the formats differ anyway.
    const bool pass =
        earlierWork && format == in->format && params.rotate180 == 0 && identity;
    // When this returns false, the format, depth and size of out are not set here.
    if (!EnsureBuffer(CalcImageSize(format, in->width, in->height), pass, in, out)) return pass;
    out->format = format;
    out->bitDepth = static_cast<std::uint16_t>(d);
    out->size = CalcImageSize(format, in->width, in->height);
    if (!pass && params.rotate180 != 0) {
        // The half turn goes into the transform as well, so that positions can still be related to
        // the frame: both scales change sign and the offsets move by the frame's size.
        transform->offsetX += static_cast<std::int32_t>(in->width);
        transform->offsetY += static_cast<std::int32_t>(in->height);
        transform->scaleX = -transform->scaleX;
        transform->scaleY = -transform->scaleY;
        // A half turn of an image with even sides reverses the cell: pattern 0, rows 0 1 and 1 2,
        // turns into 2 1 and 1 0, which is pattern 3. Likewise 1 and 2 change places.
        if (IsBayer(format)) out->bayerPattern = 3 - (in->bayerPattern & 3);
    }
    return pass;
}

namespace {

// Where input row y goes and in which direction its pixels run: the rotation
// reverses the whole image, the mirror each row.
struct RowPlan {
    // 64 bits wide, so that row times width cannot overflow in the pointer arithmetic.
    std::uint64_t row;
    bool reversed;
};
RowPlan PlanRow(std::uint32_t y, std::uint32_t h, bool rotate, bool mirror) {
    // With 4 rows and rotation, row 1 goes to row 2 and runs backwards. Adding the mirror cancels
    // the reversal within the row, but the rows still change places.
    return {rotate ? h - 1 - y : y, rotate != mirror};
}

template <typename Out>
const Out* TableOf(const LevelTable& t) {
    if constexpr (sizeof(Out) == 1) return t.data8.data();
    else return t.data.data();
}

}  // namespace

void CLevelsStage::PackBgrx(std::uint32_t inFormat) {
    // Packing walks all 65536 entries, so it is repeated only after a table was rebuilt or the
    // input format changed.
    if (packedBuilds_ == tableBuilds_ && packedFormat_ == inFormat) return;
    // Mono 8 fills bytes 0, 1, 2 from tables 0, 1, 2; mono 16 from 2, 1, 0.
    const bool mono8 = inFormat == cvfmtMono8;
    const std::uint8_t* b = tables_[mono8 ? 0 : 2].data8.data();
    const std::uint8_t* g = tables_[1].data8.data();
    const std::uint8_t* r = tables_[mono8 ? 2 : 0].data8.data();
    for (std::uint32_t i = 0; i < kTableEntries; ++i)
        packed_[i] = std::uint32_t{b[i]} | (std::uint32_t{g[i]} << 8) | (std::uint32_t{r[i]} << 16);
    // Equal tables give grey pixels, which the row kernels write from one table.
    grey_ = std::equal(b, b + kTableEntries, g) && std::equal(g, g + kTableEntries, r);
    // Must follow the two steps above, since it reads grey_ and compares its result with packed_.
    FitLinear(inFormat);
    packedBuilds_ = tableBuilds_;
    packedFormat_ = inFormat;
}

void CLevelsStage::FitLinear(std::uint32_t inFormat) {
    // Grey tables of 16-bit samples without a curve are a straight rule,
    // which the kernels compute instead of looking up; used only when it
    // gives every entry of the table.
    linear_ = false;
    // Grey means the three 8-bit tables are equal, so the middle one speaks for all.
    const LevelTable& t = tables_[1];
    const LevelChannel& ch = t.built;
    if (!grey_ || inFormat != cvfmtMono16 || t.outBits != 8 || ch.gamma != 1000 || t.inBits < 8)
        return;
    const std::uint32_t shift = 16 - t.inBits;
    const std::uint32_t black = ch.black >> shift, white = ch.white >> shift;
    if (black >= white) return;
    // The highest input the rule has to follow, on the input's own scale: 4095 for 12 bits with a
    // full white value.
    linearMap_.top = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(ch.whiteValue >> shift, (1u << t.inBits) - 1));
    linearMap_.low = static_cast<std::int32_t>(black);
    linearMap_.maxOut = static_cast<std::uint8_t>(ch.whiteValue >> 8);
    // For 12 bits over the full range this is 255 / 4095, about 0.062 per step.
    linearMap_.slope = static_cast<float>(linearMap_.maxOut) / static_cast<float>(white - black);
    // curve_ is scratch space that each table build fills anew, so it can serve here as a ramp of
    // all sample values.
    for (std::uint32_t i = 0; i < kTableEntries; ++i) curve_[i] = static_cast<std::uint16_t>(i);
    pixels::ActivePixelKernels().linear16ToBgrx(curve_.data(), check_.data(), kTableEntries,
                                                linearMap_, false);
    // All 65536 results must agree with the lookup. A single rounding difference keeps linear_
    // false, so choosing the faster way never changes the picture.
    linear_ = std::equal(check_.begin(), check_.end(), packed_.begin());
}

template <typename In>
void CLevelsStage::MapToBgrx() {
    const std::uint32_t w = in_->width, h = in_->height;
    const bool rotate = params.rotate180 != 0;
    const bool mirror = profile::kLevelsMirror && params.mirror != 0;
    // Has to come first: it sets packed_, grey_ and linear_, which decide the path below.
    PackBgrx(in_->format);
    const std::uint32_t* packed = packed_.data();
    const In* src = static_cast<const In*>(in_->pBuffer);
    auto* dst = static_cast<std::uint32_t*>(out_->pBuffer);
    const pixels::PixelKernels& kernels = pixels::ActivePixelKernels();
    // The 16-bit kernels use either the straight rule or the packed table, so they need no
    // separate case for grey.
    if constexpr (sizeof(In) == 2) {
        for (std::uint32_t y = 0; y < h; ++y) {
            const RowPlan plan = PlanRow(y, h, rotate, mirror);
            const In* s = src + std::uint64_t{y} * w;
            std::uint32_t* d = dst + plan.row * w;
            if (linear_)
                kernels.linear16ToBgrx(s, d, w, linearMap_, plan.reversed);
            else
                kernels.lut16ToBgrx(s, d, w, packed, plan.reversed);
        }
        return;
    } else if (grey_) {
        // With tables that change nothing, the kernel is given null in place of a table.
        const bool identity = tables_[0].identity && tables_[1].identity && tables_[2].identity;
        const std::uint8_t* table = tables_[1].data8.data();
        for (std::uint32_t y = 0; y < h; ++y) {
            const RowPlan plan = PlanRow(y, h, rotate, mirror);
            const In* s = src + std::uint64_t{y} * w;
            std::uint32_t* d = dst + plan.row * w;
            kernels.grey8ToBgrx(s, d, w, identity ? nullptr : table, plan.reversed);
        }
        return;
    }
    // What is left is 8-bit mono whose channels have different tables.
    for (std::uint32_t y = 0; y < h; ++y) {
        const RowPlan plan = PlanRow(y, h, rotate, mirror);
        const In* s = src + std::uint64_t{y} * w;
        std::uint32_t* d = dst + plan.row * w;
        // Byte 3 of every pixel stays 0.
        if (plan.reversed) {
            // o reaches 0 at the last pixel; the decrement after it wraps, but the loop ends
            // before it is used.
            for (std::uint32_t x = 0, o = w - 1; x < w; ++x, --o) d[o] = packed[s[x]];
        } else {
            for (std::uint32_t x = 0; x < w; ++x) d[x] = packed[s[x]];
        }
    }
}

template <typename In, typename Out>
void CLevelsStage::Map() {
    const std::uint32_t w = in_->width, h = in_->height;
    const In* src = static_cast<const In*>(in_->pBuffer);
    auto* dst = static_cast<Out*>(out_->pBuffer);
    const Out* t0 = TableOf<Out>(tables_[0]);
    const Out* t1 = TableOf<Out>(tables_[1]);
    const Out* t2 = TableOf<Out>(tables_[2]);
    const bool rotate = params.rotate180 != 0;
    const std::uint32_t inFormat = in_->format, outFormat = out_->format;

    if (IsBayer(inFormat)) {
        // The pattern, the row's parity and the column's parity pick the table: in pattern 0, even
        // rows alternate tables 0 and 1, odd rows tables 1 and 2. The input position decides, so
        // rotation does not disturb the choice.
        const auto& site = kBayerSite[in_->bayerPattern & 3];
        const Out* tables[3] = {t0, t1, t2};
        for (std::uint32_t y = 0; y < h; ++y) {
            const RowPlan plan = PlanRow(y, h, rotate, false);
            const In* s = src + std::uint64_t{y} * w;
            Out* d = dst + plan.row * w;
            const Out* even = tables[site[y & 1][0]];
            const Out* odd = tables[site[y & 1][1]];
            if (plan.reversed) {
                for (std::uint32_t x = 0, o = w - 1; x < w; ++x, --o)
                    d[o] = (x & 1) ? odd[s[x]] : even[s[x]];
            } else {
                // Goes in pairs, which avoids testing the parity of each pixel; with an odd width
                // the last pixel is done after the loop.
                std::uint32_t x = 0;
                for (; x + 1 < w; x += 2) {
                    d[x] = even[s[x]];
                    d[x + 1] = odd[s[x + 1]];
                }
                if (x < w) d[x] = even[s[x]];
            }
        }
        return;
    }
    const std::uint32_t inSamples = inFormat == cvfmtRgb48 ? 3 : inFormat == cvfmtBgrx32 ? 4 : 1;
    const std::uint32_t outSamples = outFormat == cvfmtRgb48 ? 3 : outFormat == cvfmtBgrx32 ? 4 : 1;
    // Output sample k of a pixel from table tk of input sample ik.
    const Out* table[3];
    // Input sample 0 goes through table 2 and sample 2 through table 0 in both multi-sample cases.
    // From RGB48 to BGRx the samples also change places, so output byte 0 is table 0 of sample 2.
    std::uint32_t from[3];
    if (inSamples == 1) {
        table[0] = t2, table[1] = t1, table[2] = t0;  // mono 16 to RGB48
        from[0] = from[1] = from[2] = 0;
    } else if (inFormat == cvfmtRgb48 && outFormat == cvfmtBgrx32) {
        table[0] = t0, table[1] = t1, table[2] = t2;  // bytes 2, 1, 0 := T2, T1, T0 of 0, 1, 2
        from[0] = 2, from[1] = 1, from[2] = 0;
    } else {
        table[0] = t2, table[1] = t1, table[2] = t0;
        from[0] = 0, from[1] = 1, from[2] = 2;
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        const RowPlan plan = PlanRow(y, h, rotate, false);
        const In* s = src + std::uint64_t{y} * w * inSamples;
        Out* d = dst + plan.row * w * outSamples;
        // Mono output has a single sample and uses table 1, the same channel AutoLevels measures
        // for mono images.
        if (outSamples == 1) {
            if constexpr (sizeof(In) == 1 && sizeof(Out) == 1) {
                pixels::ActivePixelKernels().lut8(s, d, w, tables_[1].identity ? nullptr : t1,
                                                  plan.reversed);
                continue;
            }
            if (plan.reversed) {
                for (std::uint32_t x = 0, o = w - 1; x < w; ++x, --o) d[o] = t1[s[x]];
            } else {
                for (std::uint32_t x = 0; x < w; ++x) d[x] = t1[s[x]];
            }
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            const In* p = s + std::uint64_t{x} * inSamples;
            // Reversal moves whole pixels; the samples inside a pixel keep their order.
            Out* o = d + std::uint64_t{plan.reversed ? w - 1 - x : x} * outSamples;
            o[0] = table[0][p[from[0]]];
            o[1] = table[1][p[from[1]]];
            o[2] = table[2][p[from[2]]];
        }
    }
}

void CLevelsStage::Process() {
    // Nothing has to be written when the stage passes its input on.
    if (pass_) return;
    const std::uint32_t in = in_->format, out = out_->format;
    const bool in16 = Is16BitFormat(in), out16 = Is16BitFormat(out);
    const bool mapped = in == cvfmtMono8 || in == cvfmtMono16 || IsBayer(in) ||
                        in == cvfmtRgb48 || in == cvfmtBgrx32;
    const bool identity = tables_[0].identity && tables_[1].identity && tables_[2].identity;
    // Formats the application never feeds are copied unchanged, and so is a
    // frame whose tables change nothing.
    const bool exact = !in16 || in_->bitDepth == 16;  // every sample a table entry of its own
    if (!mapped || (identity && exact && in == out && params.rotate180 == 0)) {
        std::copy_n(static_cast<const std::uint8_t*>(in_->pBuffer), out_->size,
                    static_cast<std::uint8_t*>(out_->pBuffer));
        return;
    }
    // Mono to BGRx has its own path, with the packed table and the mirror; the remaining pairs go
    // through Map.
    if ((in == cvfmtMono8 || in == cvfmtMono16) && out == cvfmtBgrx32) {
        if (in16) MapToBgrx<std::uint16_t>();
        else MapToBgrx<std::uint8_t>();
        return;
    }
    // Chosen by sample width, not pixel size: BGRx counts as 8-bit, so RGB48 to BGRx reads 16-bit
    // and writes 8-bit samples.
    if (in16 && out16) Map<std::uint16_t, std::uint16_t>();
    else if (in16) Map<std::uint16_t, std::uint8_t>();
    else if (out16) Map<std::uint8_t, std::uint16_t>();
    else Map<std::uint8_t, std::uint8_t>();
}

}  // namespace orva::capture
