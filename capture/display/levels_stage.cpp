// The levels stage: three lookup tables from black, white, white value,
// gamma and colour scale, the conversion to 8-bit display data, the
// 180-degree rotation and the mirror.
#include <algorithm>
#include <cmath>

#include "capture/display/display_pipeline.h"
#include "capture/display/image_format.h"
#include "tessmar_profile.h"

namespace orva::capture {

namespace {

constexpr std::uint32_t kTableEntries = 65536;

bool IsBayer(std::uint32_t format) { return format == cvfmtBayer8 || format == cvfmtBayer16; }

// Table of each site of a Bayer cell (first row, then second row) by pattern.
constexpr std::uint8_t kBayerSite[4][2][2] = {
    {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};

// Output format of the stage for an input format.
std::uint32_t OutputFormat(std::uint32_t in, bool separate, bool depth8) {
    std::uint32_t out = in;
    if (in == cvfmtMono8) out = separate ? cvfmtBgrx32 : cvfmtMono8;
    if (in == cvfmtMono16) out = separate ? cvfmtRgb48 : cvfmtMono16;
    if (depth8) {
        if (out == cvfmtMono8 || out == cvfmtMono16 || out == cvfmtRgb48 || out == cvfmtBgrx32)
            out = cvfmtBgrx32;
        else if (IsBayer(out))
            out = cvfmtBayer8;
    }
    return out;
}

}  // namespace

bool BuildLevelTable(std::uint32_t inBits, std::uint32_t outBits, const LevelChannel& ch,
                     bool useScale, std::uint16_t* table, std::uint16_t* curve) {
    if (outBits < 8 || outBits > 16 || inBits < 1 || inBits > 16) return false;
    const std::uint32_t n = 1u << inBits;
    const std::uint32_t shift = 16 - inBits;
    const std::uint32_t black = ch.black >> shift;
    const std::uint32_t white = ch.white >> shift;
    const std::uint32_t cap = ch.whiteValue >> shift;
    const std::uint32_t maxOut = ch.whiteValue >> (16 - outBits);
    const double exponent = ch.gamma / 1000.0;

    // The curve over the scaled input j.
    if (black < white) {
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
    const std::uint32_t scale = useScale ? ch.scale : 1000;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double scaled = static_cast<double>(i) * scale / 1000.0 + 0.5;
        const auto j = static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(cap)));
        table[i] = curve[std::min(j, n - 1)];
    }
    std::fill(table + n, table + kTableEntries, table[n - 1]);
    return true;
}

CLevelsStage::CLevelsStage() : curve_(kTableEntries) {
    for (LevelTable& t : tables_) t.data.assign(kTableEntries, 0);
}

bool CLevelsStage::Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
                         DisplayTransform* transform) {
    const std::uint32_t d = depth8_ ? 8 : in->bitDepth;
    const std::uint32_t format = OutputFormat(in->format, params.separate != 0, depth8_);
    useScale_ = IsBayer(in->format);
    if (!useScale_) {
        for (LevelChannel& ch : params.channel) ch.scale = 1000;
    }
    bool identity = true;
    for (int c = 0; c < 3; ++c) {
        LevelTable& t = tables_[c];
        const LevelChannel& ch = params.channel[c];
        if (!t.valid || t.inBits != in->bitDepth || t.outBits != d || !(t.built == ch)) {
            t.valid = BuildLevelTable(in->bitDepth, d, ch, useScale_, t.data.data(), curve_.data());
            t.inBits = in->bitDepth;
            t.outBits = static_cast<std::uint16_t>(d);
            t.built = ch;
            t.identity = t.inBits == t.outBits && ch.black == 0 && ch.white == 0xFFFF &&
                         ch.whiteValue == 0xFFFF && ch.gamma == 1000 &&
                         (!useScale_ || ch.scale == 1000);
            ++tableBuilds_;
        }
        identity = identity && t.identity;
    }
    const bool pass =
        earlierWork && format == in->format && params.rotate180 == 0 && identity;
    if (!EnsureBuffer(CalcImageSize(format, in->width, in->height), pass, in, out)) return pass;
    out->format = format;
    out->bitDepth = static_cast<std::uint16_t>(d);
    out->size = CalcImageSize(format, in->width, in->height);
    if (!pass && params.rotate180 != 0) {
        transform->offsetX += static_cast<std::int32_t>(in->width);
        transform->offsetY += static_cast<std::int32_t>(in->height);
        transform->scaleX = -transform->scaleX;
        transform->scaleY = -transform->scaleY;
        if (IsBayer(format)) out->bayerPattern = 3 - (in->bayerPattern & 3);
    }
    return pass;
}

template <typename In, typename Out>
void CLevelsStage::Map() {
    const std::uint32_t w = in_->width, h = in_->height;
    const std::uint64_t n = std::uint64_t{w} * h;
    const In* src = static_cast<const In*>(in_->pBuffer);
    auto* dst = static_cast<Out*>(out_->pBuffer);
    const std::uint16_t* t0 = tables_[0].data.data();
    const std::uint16_t* t1 = tables_[1].data.data();
    const std::uint16_t* t2 = tables_[2].data.data();
    const bool rotate = params.rotate180 != 0;
    const bool mirror = profile::kLevelsMirror && params.mirror != 0;
    const std::uint32_t inFormat = in_->format, outFormat = out_->format;
    const auto put = [](auto value) { return static_cast<Out>(value); };

    // The output pixel of input pixel (x, y).
    const auto target = [&](std::uint32_t x, std::uint32_t y) -> std::uint64_t {
        if (mirror && (inFormat == cvfmtMono8 || inFormat == cvfmtMono16) &&
            outFormat == cvfmtBgrx32) {
            return rotate ? std::uint64_t{h - 1 - y} * w + x : std::uint64_t{y} * w + (w - 1 - x);
        }
        const std::uint64_t k = std::uint64_t{y} * w + x;
        return rotate ? n - 1 - k : k;
    };

    if (IsBayer(inFormat)) {
        const auto& site = kBayerSite[in_->bayerPattern & 3];
        const std::uint16_t* tables[3] = {t0, t1, t2};
        for (std::uint32_t y = 0; y < h; ++y) {
            const In* row = src + std::uint64_t{y} * w;
            const std::uint16_t* even = tables[site[y & 1][0]];
            const std::uint16_t* odd = tables[site[y & 1][1]];
            for (std::uint32_t x = 0; x < w; ++x)
                dst[target(x, y)] = put((x & 1) ? odd[row[x]] : even[row[x]]);
        }
        return;
    }
    const std::uint32_t inSamples = inFormat == cvfmtRgb48 ? 3 : inFormat == cvfmtBgrx32 ? 4 : 1;
    const std::uint32_t outSamples = outFormat == cvfmtRgb48 ? 3 : outFormat == cvfmtBgrx32 ? 4 : 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const In* s = src + (std::uint64_t{y} * w + x) * inSamples;
            Out* o = dst + target(x, y) * outSamples;
            if (inSamples == 1 && outSamples == 1) {
                o[0] = put(t1[s[0]]);
            } else if (inSamples == 1) {
                const bool mono8 = inFormat == cvfmtMono8;
                o[0] = put(mono8 ? t0[s[0]] : t2[s[0]]);
                o[1] = put(t1[s[0]]);
                o[2] = put(mono8 ? t2[s[0]] : t0[s[0]]);
            } else if (inFormat == cvfmtRgb48 && outFormat == cvfmtBgrx32) {
                o[2] = put(t2[s[0]]);
                o[1] = put(t1[s[1]]);
                o[0] = put(t0[s[2]]);
            } else {
                o[0] = put(t2[s[0]]);
                o[1] = put(t1[s[1]]);
                o[2] = put(t0[s[2]]);
            }
        }
    }
}

void CLevelsStage::Process() {
    if (pass_) return;
    const std::uint32_t in = in_->format, out = out_->format;
    const bool in16 = Is16BitFormat(in), out16 = Is16BitFormat(out);
    const bool mapped = in == cvfmtMono8 || in == cvfmtMono16 || IsBayer(in) ||
                        in == cvfmtRgb48 || in == cvfmtBgrx32;
    if (!mapped) {
        // Formats the application never feeds: copied unchanged.
        std::copy_n(static_cast<const std::uint8_t*>(in_->pBuffer), out_->size,
                    static_cast<std::uint8_t*>(out_->pBuffer));
        return;
    }
    if (in16 && out16) Map<std::uint16_t, std::uint16_t>();
    else if (in16) Map<std::uint16_t, std::uint8_t>();
    else if (out16) Map<std::uint8_t, std::uint16_t>();
    else Map<std::uint8_t, std::uint8_t>();
}

}  // namespace orva::capture
