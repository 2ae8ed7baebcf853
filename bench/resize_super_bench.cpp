// Times the area-averaging reduction (kind 8), single-threaded, beside
// OpenCV's INTER_AREA resize: whole reductions by 1/2 and 1/3 at the
// processor level this machine selects, and fractional ones by 0.4 and 0.75
// at every level it can run (suffix /L0 .. /L4; level 4 with the AVX2 kernels
// where the machine has them), of a 1392x1040 frame and a 4096x4096 image, in
// 8 and 16 bits. Prints our time over OpenCV's for every pair.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_pairs.h"
#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/prim_dispatch.h"
#include "childdriver/primitives/prim_ops.h"

namespace {

struct Reduction {
    const char* name;
    double factor;
};
constexpr Reduction kReductions[] = {
    {"1_2", 0.5}, {"1_3", 1.0 / 3.0}, {"0.4", 0.4}, {"0.75", 0.75}};
const cv::Size kSizes[] = {{1392, 1040}, {4096, 4096}};

std::vector<cv::Mat> gImages;  // kept alive for the benchmarks' lifetime

void Register() {
    for (const cv::Size size : kSizes) {
        for (const int type : {CV_8UC1, CV_16UC1}) {
            cv::Mat& src = gImages.emplace_back(size, type);
            cv::RNG rng(7);
            rng.fill(src, cv::RNG::UNIFORM, 0, type == CV_8UC1 ? 256 : 65536);
            for (const Reduction& r : kReductions) {
                const int w = static_cast<int>(r.factor * size.width + 1e-7);
                const int h = static_cast<int>(r.factor * size.height + 1e-7);
                const std::string name = std::string("resize_area_") +
                                         (type == CV_8UC1 ? "8u_" : "16u_") +
                                         std::to_string(size.width) + "_" + r.name;
                const bool fractional = r.name[1] == '.';
                const int selected = static_cast<int>(prim_cpu_level.load());
                for (int level = fractional ? 0 : selected; level <= selected; ++level) {
                    cv::Mat& dst = gImages.emplace_back(h, w, type);
                    cv::Mat& peerDst = gImages.emplace_back(h, w, type);
                    const PrimSize srcSize{size.width, size.height};
                    const PrimRect roi{0, 0, size.width, size.height};
                    const PrimSize dstSize{w, h};
                    const double f = r.factor;
                    const cv::Mat* s = &src;
                    cv::Mat* d = &dst;
                    cv::Mat* p = &peerDst;
                    bench::Pair(
                        fractional ? name + "/L" + std::to_string(level) : name,
                        [=] {
                            if (s->type() == CV_8UC1) {
                                prim_dispatch_table.resize_8u_c1[level](
                                    s->data, srcSize, static_cast<int>(s->step), roi, d->data,
                                    static_cast<int>(d->step), dstSize, f, f, PRIM_INTER_SUPER);
                            } else {
                                prim_dispatch_table.resize_16u_c1[level](
                                    s->ptr<std::uint16_t>(), srcSize, static_cast<int>(s->step),
                                    roi, d->ptr<std::uint16_t>(), static_cast<int>(d->step),
                                    dstSize, f, f, PRIM_INTER_SUPER);
                            }
                        },
                        [=] { cv::resize(*s, *p, p->size(), 0, 0, cv::INTER_AREA); });
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    prim_init_cpu_level();
    cv::setNumThreads(1);
    std::printf("processor level %d\n", static_cast<int>(prim_cpu_level.load()));
    gImages.reserve(256);
    Register();
    return bench::RunPairs(argc, argv);
}
