// Times each image primitive at the processor level this machine selects (with
// its AVX2 kernels where it has them; --no_avx2 runs the SSSE3 ones instead),
// single-threaded, beside its peer (OpenCV's merge, LUT and add; memcpy and
// memset), and prints our time over the peer's for every pair.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/prim_ops.h"
#include "childdriver/primitives/prim_levels.h"
#include "bench/bench_pairs.h"
#include "platform/cpu/level_override.h"

namespace {

using bench::Pair;

struct Shape {
    const char* name;
    int width;
    int height;
};
constexpr Shape kShapes[] = {{"1392x1040", 1392, 1040}, {"4096x4096", 4096, 4096}};

// The upper bound of cv::RNG::UNIFORM is exclusive, so 256 and 65536 cover the full sample range.
// A fixed seed gives the same pixels on each run. The matrix owns a freshly allocated, gap-free
// block, which lets callers use width times pixel size as the row step.
cv::Mat RandomMat(int rows, int cols, int type, unsigned seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
    return m;
}

// The images each pair works on; kept alive for the whole run.
struct Images {
    std::vector<cv::Mat> planes8, planes16;
    std::vector<cv::Mat> merge3, merge4;  // the peer's plane lists, built once
    cv::Mat a8, b8, a16, b16, c3, c4, c1, out3, out4, out16;
};
// The pairs hold references to these elements, so the vector gets its full size before the first
// registration; growing it later would move the elements and leave the references dangling.
std::vector<Images> gImages;

// Fills im, then registers pairs whose closures keep a reference to it and a copy of roi. They can
// run after this function returns, so im must stay at its address until the run ends.
void RegisterShape(const Shape& s, Images& im) {
    const int w = s.width;
    const int h = s.height;
    for (int c = 0; c < 4; ++c) im.planes8.push_back(RandomMat(h, w, CV_8UC1, 10 + c));
    for (int c = 0; c < 3; ++c) im.planes16.push_back(RandomMat(h, w, CV_16UC1, 20 + c));
    im.a8 = RandomMat(h, w, CV_8UC1, 1);
    im.b8 = RandomMat(h, w, CV_8UC1, 2);
    im.a16 = RandomMat(h, w, CV_16UC1, 3);
    im.b16 = RandomMat(h, w, CV_16UC1, 4);
    im.c1 = RandomMat(h, w, CV_8UC1, 5);
    im.c3 = RandomMat(h, w, CV_8UC3, 6);
    im.c4 = RandomMat(h, w, CV_8UC4, 7);
    // Destinations get their final size and type here; cv::merge then finds a matching matrix and
    // keeps its buffer, so the timed peer doesn't allocate it.
    im.out3.create(h, w, CV_8UC3);
    im.out4.create(h, w, CV_8UC4);
    im.out16.create(h, w, CV_16UC3);
    im.merge3.assign(im.planes8.begin(), im.planes8.begin() + 3);
    im.merge4.assign(im.planes8.begin(), im.planes8.begin() + 4);
    const std::string tag = std::string("/") + s.name;
    const PrimSize roi{w, h};

    Pair("interleave_8u_p4" + tag,
         [&im, roi] {
             const std::uint8_t* p[] = {im.planes8[0].data, im.planes8[1].data, im.planes8[2].data, im.planes8[3].data};
             // Row steps are in bytes: a plane row takes roi.width, an interleaved row four times
             // that, 5568 for width 1392.
             prim_interleave_8u_p4(p, roi.width, im.out4.data, 4 * roi.width, roi);
         },
         [&im] { cv::merge(im.merge4, im.out4); });
    Pair("interleave_8u_p3" + tag,
         [&im, roi] {
             const std::uint8_t* p[] = {im.planes8[0].data, im.planes8[1].data, im.planes8[2].data};
             prim_interleave_8u_p3(p, roi.width, im.out3.data, 3 * roi.width, roi);
         },
         [&im] { cv::merge(im.merge3, im.out3); });
    Pair("interleave_16u_p3" + tag,
         [&im, roi] {
             const std::uint16_t* p[] = {im.planes16[0].ptr<std::uint16_t>(), im.planes16[1].ptr<std::uint16_t>(),
                                         im.planes16[2].ptr<std::uint16_t>()};
             prim_interleave_16u_p3(p, 2 * roi.width, im.out16.ptr<std::uint16_t>(), 6 * roi.width, roi);
         },
         [&im] { cv::merge(im.planes16, im.out16); });

    // Lookup: an 8-interval mapping, the same table for OpenCV.
    static const std::int32_t kLevels[] = {0, 32, 64, 96, 128, 160, 192, 224, 256};
    // Nine levels bound eight intervals, so the ninth value belongs to level 256, which no 8-bit
    // sample reaches. Each of the first eight values lies inside its own interval (40 in 32..63,
    // 250 in 224..255), so applying the table again to its own output changes nothing, which
    // matters as the lookups run in place.
    static const std::int32_t kValues[] = {5, 40, 70, 100, 140, 170, 200, 250, 0};
    static const std::int32_t* kV[] = {kValues, kValues, kValues, kValues};
    static const std::int32_t* kL[] = {kLevels, kLevels, kLevels, kLevels};
    static const std::int32_t kN[] = {9, 9, 9, 9};
    // Static storage lets the closures use the tables without capturing them. A second shape
    // rebuilds them with the same contents.
    static cv::Mat lut1, lut3, lut4;
    lut1.create(1, 256, CV_8UC1);
    // Sample 130 falls in interval 130 / 32 = 4 and becomes 140.
    for (int s8 = 0; s8 < 256; ++s8) lut1.data[s8] = static_cast<std::uint8_t>(kValues[s8 / 32]);
    cv::merge(std::vector<cv::Mat>{lut1, lut1, lut1}, lut3);
    cv::merge(std::vector<cv::Mat>{lut1, lut1, lut1, lut1}, lut4);
    Pair("lut_8u_c1" + tag, [&im, roi] { prim_lut_8u_c1_inplace(im.c1.data, roi.width, roi, kValues, kLevels, 9); },
         [&im] { cv::LUT(im.c1, lut1, im.c1); });
    Pair("lut_8u_c3" + tag, [&im, roi] { prim_lut_8u_c3_inplace(im.c3.data, 3 * roi.width, roi, kV, kL, kN); },
         [&im] { cv::LUT(im.c3, lut3, im.c3); });
    Pair("lut_8u_c4" + tag, [&im, roi] { prim_lut_8u_c4_inplace(im.c4.data, 4 * roi.width, roi, kV, kL, kN); },
         [&im] { cv::LUT(im.c4, lut4, im.c4); });

    Pair("add_8u_scale0" + tag,
         [&im, roi] { prim_add_scaled_8u_c1_inplace(im.a8.data, roi.width, im.b8.data, roi.width, roi.width, roi.height, 0); },
         [&im] { cv::add(im.a8, im.b8, im.b8); });
    Pair("add_16u_scale0" + tag,
         [&im, roi] {
             prim_add_scaled_16u_c1_inplace(im.a16.ptr<std::uint16_t>(), 2 * roi.width, im.b16.ptr<std::uint16_t>(),
                                            2 * roi.width, roi.width, roi.height, 0);
         },
         [&im] { cv::add(im.a16, im.b16, im.b16); });

    // Shift, copy and set: memcpy and memset move the same bytes.
    const std::size_t bytes8 = static_cast<std::size_t>(w) * h;
    Pair("shift_8u" + tag, [&im, roi] { prim_shift_right_8u_c1_inplace(1, im.a8.data, roi.width, roi.width, roi.height); },
         [&im, bytes8] { std::memcpy(im.b8.data, im.a8.data, bytes8); });
    Pair("shift_16u" + tag,
         [&im, roi] { prim_shift_right_16u_c1_inplace(1, im.a16.ptr<std::uint16_t>(), 2 * roi.width, roi.width, roi.height); },
         [&im, bytes8] { std::memcpy(im.b16.data, im.a16.data, 2 * bytes8); });
    // The level is read at registration and copied into the closures below, so
    // prim_init_cpu_level() has to run before this function.
    const PrimCpuLevel level = prim_cpu_level.load();
    // Indexed by processor level, generic at 0 to SSSE3 at 4, so the entries must stay in level
    // order; a further level would need an entry here and in kSet.
    static constexpr PrimCopy8uFn* kCopy[] = {prim_copy_8u_c1_generic, prim_copy_8u_c1_sse, prim_copy_8u_c1_sse2,
                                              prim_copy_8u_c1_sse3, prim_copy_8u_c1_ssse3};
    static constexpr PrimSet8uFn* kSet[] = {prim_set_8u_c1_generic, prim_set_8u_c1_sse, prim_set_8u_c1_sse2,
                                            prim_set_8u_c1_sse3, prim_set_8u_c1_ssse3};
    Pair("copy_8u" + tag, [&im, roi, level] { kCopy[level](im.a8.data, roi.width, im.b8.data, roi.width, roi.width, roi.height); },
         [&im, bytes8] { std::memcpy(im.b8.data, im.a8.data, bytes8); });
    Pair("set_8u" + tag, [&im, roi, level] { kSet[level](0, im.b8.data, roi.width, roi.width, roi.height); },
         [&im, bytes8] { std::memset(im.b8.data, 0, bytes8); });
}

// --no_avx2 keeps level 4 on its SSSE3 kernels, to compare the two.
bool TakeNoAvx2Flag(int& argc, char** argv) {
    // The search starts after the program name. Kept arguments move forward over each match, so
    // {prog, --no_avx2, x} becomes {prog, x} with argc 2, and repeated flags all go.
    const auto end = std::remove_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--no_avx2") == 0; });
    // Must be compared before argc shrinks, since the old end is what tells whether anything was
    // removed.
    const bool found = end != argv + argc;
    argc = static_cast<int>(end - argv);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    // Stays empty without the flag. Once filled it lives to the end of main, so the override
    // covers both the level selection and the timed runs.
    std::optional<orva::cpu::ScopedAvx2KernelOverride> noAvx2;
    if (TakeNoAvx2Flag(argc, argv)) noAvx2.emplace(false);
    prim_init_cpu_level();
    cv::setNumThreads(0);  // OpenCV runs single-threaded, as our primitives do
    std::printf("processor level %d%s\n", static_cast<int>(prim_cpu_level.load()),
                prim_avx2_kernels.load() != 0 ? " with the AVX2 kernels" : "");
    gImages.resize(std::size(kShapes));
    for (std::size_t i = 0; i < std::size(kShapes); ++i) RegisterShape(kShapes[i], gImages[i]);
    return bench::RunPairs(argc, argv);
}
