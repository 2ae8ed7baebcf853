// Times the resize at the processor level this machine selects, single-
// threaded, beside OpenCV's resize: each kind enlarges a quarter plane of a
// 1392x1040 Bayer frame by 2.0 in both directions, as the Bayer interpolation
// does, in 8 and 16 bits. Prints our time over OpenCV's for every pair.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/bench_pairs.h"
#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/prim_ops.h"

namespace {

// Half the frame in each direction, 696 x 520, so the enlargement by 2 yields 1392 x 1040 again.
constexpr int kPlaneWidth = 1392 / 2;
constexpr int kPlaneHeight = 1040 / 2;

// Pairs one interpolation constant of ours with the OpenCV flag it is timed against.
struct Kind {
    const char* name;
    PrimInterpolation ours;
    int peer;
};
constexpr Kind kKinds[] = {{"nearest", PRIM_INTER_NEAREST, cv::INTER_NEAREST},
                           {"linear", PRIM_INTER_LINEAR, cv::INTER_LINEAR},
                           {"cubic", PRIM_INTER_CUBIC, cv::INTER_CUBIC}};

struct Planes {
    cv::Mat src, dst;
};
// Globals, because the closures in Register() use them by name: [=] copies locals only, so no
// pixels are copied and the planes outlive the run.
Planes gPlanes8, gPlanes16;

// The fixed seed makes runs repeatable, and the exclusive upper bound covers the full sample
// range. Sizing dst here keeps its allocation out of the timed code, as cv::resize reuses a matrix
// that already fits.
void MakePlanes(Planes& p, int type) {
    p.src.create(kPlaneHeight, kPlaneWidth, type);
    cv::RNG rng(7);
    rng.fill(p.src, cv::RNG::UNIFORM, 0, type == CV_8UC1 ? 256 : 65536);
    p.dst.create(2 * kPlaneHeight, 2 * kPlaneWidth, type);
}

void Register() {
    MakePlanes(gPlanes8, CV_8UC1);
    MakePlanes(gPlanes16, CV_16UC1);
    const PrimSize srcSize{kPlaneWidth, kPlaneHeight};
    const PrimRect roi{0, 0, kPlaneWidth, kPlaneHeight};
    const PrimSize dstSize{2 * kPlaneWidth, 2 * kPlaneHeight};
    const cv::Size peerSize(2 * kPlaneWidth, 2 * kPlaneHeight);
    // Capturing k by value copies the entry, so the closures don't depend on the loop variable.
    for (const Kind& k : kKinds) {
        bench::Pair(std::string("resize_8u_x2_") + k.name,
                    [=] {
                        // Steps are in bytes, 696 for the 8-bit source and 1392 for its
                        // destination; the two factors of 2.0 have to agree with dstSize.
                        prim_resize_8u_c1(gPlanes8.src.data, srcSize, static_cast<int>(gPlanes8.src.step), roi,
                                          gPlanes8.dst.data, static_cast<int>(gPlanes8.dst.step), dstSize, 2.0, 2.0,
                                          k.ours);
                    },
                    [=] { cv::resize(gPlanes8.src, gPlanes8.dst, peerSize, 0, 0, k.peer); });
        bench::Pair(std::string("resize_16u_x2_") + k.name,
                    [=] {
                        prim_resize_16u_c1(gPlanes16.src.ptr<std::uint16_t>(), srcSize,
                                           static_cast<int>(gPlanes16.src.step), roi,
                                           gPlanes16.dst.ptr<std::uint16_t>(), static_cast<int>(gPlanes16.dst.step),
                                           dstSize, 2.0, 2.0, k.ours);
                    },
                    [=] { cv::resize(gPlanes16.src, gPlanes16.dst, peerSize, 0, 0, k.peer); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the level is printed and the resizes are timed.
    prim_init_cpu_level();
    cv::setNumThreads(1);
    std::printf("processor level %d\n", static_cast<int>(prim_cpu_level.load()));
    Register();
    return bench::RunPairs(argc, argv);
}
