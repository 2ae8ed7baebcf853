// Times the six-tap resize (kind 16) at the processor level this machine
// selects, single-threaded, beside OpenCV's nearest peer, the eight-tap
// Lanczos-4: x2 enlargement and x0.75 reduction of a quarter plane of a
// 1392x1040 Bayer frame and of a 4096x4096 image, in 8 and 16 bits. Prints
// our time over OpenCV's for every pair.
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

struct Image {
    const char* name;
    int width, height;
};
constexpr Image kImages[] = {{"quarter", 1392 / 2, 1040 / 2}, {"4096", 4096, 4096}};

struct Factor {
    const char* name;
    double value;
};
constexpr Factor kFactors[] = {{"x2", 2.0}, {"x0.75", 0.75}};

struct Job {
    cv::Mat src, dst;
};
// One job per image, factor and sample type; kept alive for the run.
Job gJobs[2][2][2];

template <class T>
void Register(const Image& img, const Factor& f, Job& job, int type) {
    job.src.create(img.height, img.width, type);
    cv::RNG rng(7);
    rng.fill(job.src, cv::RNG::UNIFORM, 0, sizeof(T) == 1 ? 256 : 65536);
    const int outW = static_cast<int>(f.value * img.width + 1e-7);
    const int outH = static_cast<int>(f.value * img.height + 1e-7);
    job.dst.create(outH, outW, type);
    const PrimSize srcSize{img.width, img.height};
    const PrimRect roi{0, 0, img.width, img.height};
    const PrimSize dstSize{outW, outH};
    Job* j = &job;
    const double fv = f.value;
    bench::Pair(
        std::string("resize_sixtap_") + (sizeof(T) == 1 ? "8u_" : "16u_") + img.name + "_" + f.name,
        [=] {
            if constexpr (sizeof(T) == 1) {
                prim_resize_8u_c1(j->src.ptr<T>(), srcSize, static_cast<int>(j->src.step), roi,
                                  j->dst.ptr<T>(), static_cast<int>(j->dst.step), dstSize, fv, fv,
                                  PRIM_INTER_SIXTAP);
            } else {
                prim_resize_16u_c1(j->src.ptr<T>(), srcSize, static_cast<int>(j->src.step), roi,
                                   j->dst.ptr<T>(), static_cast<int>(j->dst.step), dstSize, fv, fv,
                                   PRIM_INTER_SIXTAP);
            }
        },
        [=] { cv::resize(j->src, j->dst, j->dst.size(), 0, 0, cv::INTER_LANCZOS4); });
}

void RegisterAll() {
    for (int i = 0; i < 2; ++i) {
        for (int f = 0; f < 2; ++f) {
            Register<std::uint8_t>(kImages[i], kFactors[f], gJobs[i][f][0], CV_8UC1);
            Register<std::uint16_t>(kImages[i], kFactors[f], gJobs[i][f][1], CV_16UC1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    prim_init_cpu_level();
    cv::setNumThreads(1);
    std::printf("processor level %d\n", static_cast<int>(prim_cpu_level.load()));
    RegisterAll();
    return bench::RunPairs(argc, argv);
}
