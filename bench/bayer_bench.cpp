// The Bayer interpolation (CvBayerInterpolation::Process, 8-bit mosaics to
// RGB24 and 16-bit mosaics to RGB48) beside OpenCV's cv::cvtColor Bayer
// conversions, single-threaded. Every algorithm is timed against OpenCV's
// bilinear conversion; cubic is also set beside OpenCV's edge-aware one (and,
// for 8-bit mosaics, its variable-number-of-gradients one).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_pairs.h"
#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/primitives/prim_cpu.h"

namespace {

struct Shape {
    int width;
    int height;
};
constexpr Shape kShapes[] = {{1392, 1040}, {2048, 1536}};

struct Algorithm {
    const char* name;
    std::uint16_t setting;
};
constexpr Algorithm kAlgorithms[] = {{"nearest", 2}, {"linear", 1}, {"cubic", 4}};

// One mosaic, the filter converting it, and OpenCV's output; kept alive for
// the whole run by the registered closures.
struct Case {
    cv::Mat mosaic;
    cv::Mat peerOut;
    std::unique_ptr<CV::CvBayerInterpolation> bayer;
    std::vector<std::uint8_t> output;
    CV::CvInImageBufferStruct in;
    CV::CvOutImageBufferStruct out;
};

std::shared_ptr<Case> MakeCase(const Shape& shape, bool wide, std::uint16_t algorithm) {
    auto c = std::make_shared<Case>();
    c->mosaic = cv::Mat(shape.height, shape.width, wide ? CV_16UC1 : CV_8UC1);
    cv::RNG rng(7);
    rng.fill(c->mosaic, cv::RNG::UNIFORM, 0, wide ? 65536 : 256);
    const std::uint32_t format = wide ? cvfmtRgb48 : cvfmtRgb24;
    c->bayer = std::make_unique<CV::CvBayerInterpolation>(algorithm, static_cast<std::uint16_t>(format));
    c->bayer->Init(static_cast<std::uint32_t>(shape.width), static_cast<std::uint32_t>(shape.height));
    c->output.resize(static_cast<std::size_t>(shape.width) * shape.height * (wide ? 6 : 3));
    c->in.data = c->mosaic.data;
    c->in.size = static_cast<std::uint32_t>(c->mosaic.total() * c->mosaic.elemSize());
    c->in.width = static_cast<std::uint32_t>(shape.width);
    c->in.height = static_cast<std::uint32_t>(shape.height);
    c->in.bitDepth = wide ? 16 : 8;
    c->in.colourPattern = CV::cvColourPatternBayerRG;
    c->in.imageFormat = wide ? cvfmtBayer16 : cvfmtBayer8;
    c->out.data = c->output.data();
    c->out.capacity = static_cast<std::uint32_t>(c->output.size());
    return c;
}

void RegisterPairs() {
    for (const Shape& shape : kShapes) {
        const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
        for (const bool wide : {false, true}) {
            const std::string depth = wide ? "16u" : "8u";
            for (const Algorithm& a : kAlgorithms) {
                auto c = MakeCase(shape, wide, a.setting);
                const auto ours = [c] { benchmark::DoNotOptimize(c->bayer->Process(&c->in, &c->out)); };
                bench::Pair("bayer_" + depth + "_" + a.name + "_vs_bilinear/" + size, ours,
                            [c] { cv::cvtColor(c->mosaic, c->peerOut, cv::COLOR_BayerRG2RGB); });
                if (a.setting == CV::CvBayerInterpolation::kAlgorithmCubic) {
                    bench::Pair("bayer_" + depth + "_cubic_vs_edge_aware/" + size, ours,
                                [c] { cv::cvtColor(c->mosaic, c->peerOut, cv::COLOR_BayerRG2RGB_EA); });
                    if (!wide) {
                        bench::Pair("bayer_8u_cubic_vs_vng/" + size, ours,
                                    [c] { cv::cvtColor(c->mosaic, c->peerOut, cv::COLOR_BayerRG2RGB_VNG); });
                    }
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    prim_init_cpu_level();
    cv::setNumThreads(0);  // OpenCV single-threaded, as the primitives are
    return bench::RunPairs(argc, argv, RegisterPairs);
}
