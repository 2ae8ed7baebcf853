// The capture application's image work beside OpenCV, single-threaded:
// - the Bayer demosaic (DemosaicBayerFrame) per algorithm, 8-bit mosaics to
//   BGR24 and 16-bit mosaics to RGB48, against cv::cvtColor: fast and average
//   beside the bilinear conversion, both bicubic kinds beside the
//   variable-number-of-gradients (8-bit only) and the edge-aware conversions;
// - TIFF write and read of 4096 x 4096 16-bit grey (samples shifted up to the
//   most significant bit) and of 8-bit RGB from and to BGRX, against
//   cv::imwrite / cv::imread without compression;
// - plain (ASCII) PGM and PPM of 2048 x 2048 16-bit images against
//   cv::imwrite with plain output.
// The file pairs print their throughput in MB/s of image data as well.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_pairs.h"
#include "capture/display/bayer_demosaic.h"
#include "capture/display/image_format.h"
#include "capture/frames/image_files.h"

namespace {

using orva::capture::CalcImageSize;

struct Shape {
    int width;
    int height;
};
constexpr Shape kDemosaicShapes[] = {{1392, 1040}, {4096, 4096}};

std::string SizeName(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// A frame record over a buffer the caller keeps.
Orva_Frame FrameOver(std::vector<std::uint8_t>& bytes, std::uint32_t format, int width, int height,
                     std::uint16_t depth) {
    Orva_Frame frame{};
    frame.pBuffer = bytes.data();
    frame.bufferSize = static_cast<std::uint32_t>(bytes.size());
    frame.format = format;
    frame.width = static_cast<std::uint32_t>(width);
    frame.height = static_cast<std::uint32_t>(height);
    frame.size = frame.bufferSize;
    frame.bitDepth = depth;
    return frame;
}

// One mosaic, our output buffer and OpenCV's output; kept alive for the whole
// run by the registered closures.
struct DemosaicCase {
    cv::Mat mosaic;
    cv::Mat peerOut;
    std::vector<std::uint8_t> output;
    Orva_Frame in{};
    Orva_Frame out{};
};

std::shared_ptr<DemosaicCase> MakeDemosaicCase(const Shape& shape, bool wide) {
    auto c = std::make_shared<DemosaicCase>();
    c->mosaic = cv::Mat(shape.height, shape.width, wide ? CV_16UC1 : CV_8UC1);
    cv::RNG rng(7);
    rng.fill(c->mosaic, cv::RNG::UNIFORM, 0, wide ? 65536 : 256);
    c->in.pBuffer = c->mosaic.data;
    c->in.bufferSize = static_cast<std::uint32_t>(c->mosaic.total() * c->mosaic.elemSize());
    c->in.format = wide ? cvfmtBayer16 : cvfmtBayer8;
    c->in.width = static_cast<std::uint32_t>(shape.width);
    c->in.height = static_cast<std::uint32_t>(shape.height);
    c->in.size = c->in.bufferSize;
    c->in.bitDepth = wide ? 16 : 8;
    c->in.bayerPattern = 0;  // red first, as OpenCV's "BayerBG" names it
    const std::uint32_t format = wide ? cvfmtRgb48 : cvfmtBgr24;
    c->output.resize(CalcImageSize(format, c->in.width, c->in.height));
    c->out.pBuffer = c->output.data();
    c->out.bufferSize = static_cast<std::uint32_t>(c->output.size());
    c->out.format = format;
    return c;
}

void RegisterDemosaicPairs() {
    struct Algorithm {
        const char* name;
        std::uint32_t id;
        bool bicubic;
    };
    constexpr Algorithm kAlgorithms[] = {
        {"fast", orva::capture::kDemosaicFast, false},
        {"average", orva::capture::kDemosaicAverage, false},
        {"bicubic", orva::capture::kDemosaicBicubic, true},
        {"bicubic_int", orva::capture::kDemosaicBicubicInteger, true}};
    for (const Shape& shape : kDemosaicShapes) {
        const std::string size = SizeName(shape.width, shape.height);
        for (const bool wide : {false, true}) {
            const std::string depth = wide ? "16u" : "8u";
            auto c = MakeDemosaicCase(shape, wide);
            for (const Algorithm& a : kAlgorithms) {
                const std::uint32_t id = a.id;
                const auto ours = [c, id] {
                    orva::capture::DemosaicBayerFrame(id, &c->in, &c->out);
                };
                const std::string base = "demosaic_" + depth + "_" + a.name;
                if (!a.bicubic) {
                    bench::Pair(base + "_vs_bilinear/" + size, ours, [c] {
                        cv::cvtColor(c->mosaic, c->peerOut, cv::COLOR_BayerBG2BGR);
                    });
                    continue;
                }
                if (!wide) {
                    bench::Pair(base + "_vs_vng/" + size, ours, [c] {
                        cv::cvtColor(c->mosaic, c->peerOut, cv::COLOR_BayerBG2BGR_VNG);
                    });
                }
                bench::Pair(base + "_vs_edge_aware/" + size, ours,
                            [c] { cv::cvtColor(c->mosaic, c->peerOut, cv::COLOR_BayerBG2BGR_EA); });
            }
        }
    }
}

// A file pair: both sides write to (or read from) files of their own in one
// scratch folder; the image data size gives the MB/s figure.
struct FileCase {
    std::vector<std::uint8_t> bytes;  // our image
    Orva_Frame frame{};
    std::vector<std::uint8_t> readBack;  // our read buffer
    cv::Mat peer;                        // OpenCV's image
    cv::Mat peerRead;
    std::string ourPath;
    std::string peerPath;
};

std::filesystem::path ScratchFolder() {
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() /
                 ("orva_image_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void FillPattern(std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8) * 11 + 3);
}

// Registers write and read pairs for one TIFF case and prints MB/s beside the
// time (image bytes / fastest run).
void RegisterTiffPairs(const std::string& name, std::shared_ptr<FileCase> c, bool msb) {
    const double megabytes = static_cast<double>(c->peer.total() * c->peer.elemSize()) / 1e6;
    const std::vector<int> noCompression = {cv::IMWRITE_TIFF_COMPRESSION, 1};
    bench::Pair(
        "tiff_write_" + name,
        [c, msb] {
            orva::capture::CTiffWriter writer;
            if (!writer.Open(c->ourPath.c_str()) || !writer.Write(c->frame, msb)) std::abort();
        },
        [c, noCompression] {
            if (!cv::imwrite(c->peerPath, c->peer, noCompression)) std::abort();
        });
    bench::Pair(
        "tiff_read_" + name,
        [c] {
            orva::capture::CTiffReader reader;
            Orva_Frame frame{};
            frame.pBuffer = c->readBack.data();
            frame.bufferSize = static_cast<std::uint32_t>(c->readBack.size());
            if (!reader.Open(c->ourPath.c_str()) || !reader.Read(frame)) std::abort();
        },
        [c] {
            c->peerRead = cv::imread(c->peerPath, cv::IMREAD_UNCHANGED);
            if (c->peerRead.empty()) std::abort();
        });
    bench::Megabytes("tiff_write_" + name, megabytes);
    bench::Megabytes("tiff_read_" + name, megabytes);
}

void RegisterFilePairs() {
    constexpr int kTiffSide = 4096;
    {
        auto c = std::make_shared<FileCase>();
        c->bytes.resize(CalcImageSize(cvfmtMono16, kTiffSide, kTiffSide));
        FillPattern(c->bytes);
        for (std::size_t i = 1; i < c->bytes.size(); i += 2) c->bytes[i] &= 0x0F;  // 12-bit samples
        c->frame = FrameOver(c->bytes, cvfmtMono16, kTiffSide, kTiffSide, 12);
        c->readBack.resize(c->bytes.size());
        // The peer writes what our writer writes: the samples shifted up by 4.
        c->peer = cv::Mat(kTiffSide, kTiffSide, CV_16UC1, c->bytes.data()).clone() * 16;
        c->ourPath = (ScratchFolder() / "ours_grey16.tif").string();
        c->peerPath = (ScratchFolder() / "peer_grey16.tif").string();
        RegisterTiffPairs("grey16_msb/" + SizeName(kTiffSide, kTiffSide), c, true);
    }
    {
        auto c = std::make_shared<FileCase>();
        c->bytes.resize(CalcImageSize(cvfmtBgrx32, kTiffSide, kTiffSide));
        FillPattern(c->bytes);
        c->frame = FrameOver(c->bytes, cvfmtBgrx32, kTiffSide, kTiffSide, 8);
        c->readBack.resize(c->bytes.size());
        cv::cvtColor(cv::Mat(kTiffSide, kTiffSide, CV_8UC4, c->bytes.data()), c->peer,
                     cv::COLOR_BGRA2BGR);
        c->ourPath = (ScratchFolder() / "ours_rgb8.tif").string();
        c->peerPath = (ScratchFolder() / "peer_rgb8.tif").string();
        RegisterTiffPairs("rgb8_bgrx/" + SizeName(kTiffSide, kTiffSide), c, false);
    }

    constexpr int kPnmSide = 2048;
    struct Plain {
        const char* name;
        std::uint32_t format;
        int cvType;
        const char* extension;
    };
    for (const Plain& p : {Plain{"pgm16", cvfmtMono16, CV_16UC1, ".pgm"},
                           Plain{"ppm16", cvfmtRgb48, CV_16UC3, ".ppm"}}) {
        auto c = std::make_shared<FileCase>();
        c->bytes.resize(CalcImageSize(p.format, kPnmSide, kPnmSide));
        FillPattern(c->bytes);
        c->frame = FrameOver(c->bytes, p.format, kPnmSide, kPnmSide, 16);
        c->peer = cv::Mat(kPnmSide, kPnmSide, p.cvType, c->bytes.data()).clone();
        c->ourPath = (ScratchFolder() / (std::string("ours_") + p.name + p.extension)).string();
        c->peerPath = (ScratchFolder() / (std::string("peer_") + p.name + p.extension)).string();
        const std::vector<int> plain = {cv::IMWRITE_PXM_BINARY, 0};
        const std::string name =
            std::string("plain_") + p.name + "/" + SizeName(kPnmSide, kPnmSide);
        bench::Pair(
            name,
            [c] {
                orva::capture::CPnmWriter writer;
                if (!writer.Open(c->ourPath.c_str()) || !writer.Write(c->frame) || !writer.Close())
                    std::abort();
            },
            [c, plain] {
                if (!cv::imwrite(c->peerPath, c->peer, plain)) std::abort();
            });
        bench::Megabytes(name, static_cast<double>(c->bytes.size()) / 1e6);
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the capture code is
    return bench::RunPairs(
        argc, argv,
        [] {
            RegisterDemosaicPairs();
            RegisterFilePairs();
        },
        [] { std::filesystem::remove_all(ScratchFolder()); });
}
