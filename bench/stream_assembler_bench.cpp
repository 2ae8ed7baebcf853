// Throughput of the stream assembler per streaming version, beside memcpy of
// the same frame bytes, with the ratio printed at the end.
//
// Each iteration assembles one frame from a prepared packet stream. The
// assembler converts and clears packet bytes in place, so the stream is
// restored from a pristine copy outside the timed region before each frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "childdriver/stream/st_frame_info.h"
#include "childdriver/stream/stream_assembler.h"

namespace {

using orva::stream::StreamAssembler;
using orva::stream::tStFrameInfo;

// Goes into the frame header and into the camera's descriptor, so both carry the same tag.
constexpr uint8_t kTag = 7;
// Version 0: blocks of 1024 bytes in groups of 4, one group per packet; a
// group carries 4 x 1024 - 14 data bytes.
constexpr uint32_t kV0BlockBytes = 1024;
constexpr uint32_t kV0GroupBlocks = 4;
// 4 x 1024 - 14 = 4082, which makes the frame 4082 x 256 = 1044992 bytes.
constexpr uint32_t kV0GroupPayload = kV0GroupBlocks * kV0BlockBytes - 14;
// Versions 1 and 2: 4096 data bytes per packet.
constexpr uint32_t kV1PacketData = 4096;
// About 1 MB per frame, a whole number of version 0 groups.
constexpr uint32_t kFrameBytes = kV0GroupPayload * 256;

// An offset rather than a pointer, since the byte vector may move while it grows, and because one
// offset serves both pristine and work.
struct Packet {
    size_t offset;
    uint32_t length;
};

struct Stream {
    std::vector<uint8_t> pristine;
    std::vector<uint8_t> work;
    std::vector<Packet> packets;

    // Adds a zeroed packet, so builders write only the nonzero fields. The returned pointer holds
    // until the next call, which may reallocate the bytes.
    uint8_t* Append(uint32_t length) {
        packets.push_back({pristine.size(), length});
        pristine.resize(pristine.size() + length, 0);
        return pristine.data() + packets.back().offset;
    }
};

// High byte first: 0x1122 is stored as 0x11, 0x22. Bits above the low 16 are dropped.
void PutBigEndian16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Fills 12 bytes, so the caller must have that much room at h. Version 0 has it between the first
// two bytes of the block and the data at 14; the version 1 builder adds it to the first packet.
void PutFrameHeader(uint8_t* h, uint8_t sampleWidthCode, uint16_t groupPayload) {
    PutBigEndian16(h + 0, 1);                 // frame number
    h[2] = kTag;
    h[3] = 5;                                 // colour pattern
    PutBigEndian16(h + 4, 0x1122);            // time value
    PutBigEndian16(h + 6, 0x3344);
    h[8] = sampleWidthCode;
    h[9] = 1;                                 // first field
    PutBigEndian16(h + 10, groupPayload);
}

// The cast keeps the low 8 bits, so the pattern repeats every 256 bytes: index 0 gives 3, index 36
// gives 255, index 37 gives 6.
uint8_t Pixel(uint32_t i) { return static_cast<uint8_t>(i * 7 + 3); }

// Builds 256 packets of 8 + 4096 bytes. The frame is a whole number of groups, so the last one is
// full and the loop ends exactly at kFrameBytes.
Stream BuildVersion0Stream() {
    Stream s;
    uint32_t written = 0;
    for (uint32_t group = 0; written < kFrameBytes; ++group) {
        uint8_t* p = s.Append(8 + kV0GroupBlocks * kV0BlockBytes);
        // Counts blocks, not packets, and wraps in one byte: group 63 gives 252, group 64 gives 0.
        const uint32_t sequence = (group * kV0GroupBlocks) & 0xFF;
        p[0] = 0;
        p[1] = 0;                                       // block size 256 quadlets
        p[2] = 0x80;                                    // groups of 2^2 blocks
        p[3] = static_cast<uint8_t>(sequence);
        uint8_t* block = p + 8;
        block[0] = group == 0 ? 0x80 : 0x00;            // marker: header in the first group
        block[1] = 0x01;
        if (group == 0) {
            PutFrameHeader(block + 2, 7, kV0GroupPayload);
        }
        // The data starts at 14 in each group, with or without a header, and runs to the end of
        // the group.
        uint8_t* data = block + 14;
        for (uint32_t i = 0; i < kV0GroupPayload; ++i) {
            data[i] = Pixel(written + i);
        }
        written += kV0GroupPayload;
    }
    s.work = s.pristine;
    return s;
}

// Serves versions 1 and 2, which differ in the format given to Start(). The 1044992 bytes make 255
// full packets and a last one of 512.
Stream BuildVersion1Stream(uint8_t sampleWidthCode) {
    Stream s;
    for (uint32_t offset = 0; offset < kFrameBytes; offset += kV1PacketData) {
        const bool start = offset == 0;
        const uint32_t data = std::min(kV1PacketData, kFrameBytes - offset);
        // This comes to 4120 bytes for the first packet, 4108 for the middle ones and 524 for the
        // last.
        uint8_t* p = s.Append(8 + (start ? 12 : 0) + data + 4);
        PutBigEndian16(p, start ? 0x0201 : 0x0001);
        p[3] = 0x2A;                                    // frame identifier
        // The offset spans three bytes, high byte first: 69632 (0x11000) is stored as 0x01, 0x10,
        // 0x00.
        p[5] = static_cast<uint8_t>(offset >> 16);
        PutBigEndian16(p + 6, offset & 0xFFFF);
        uint8_t* d = p + 8;
        if (start) {
            PutFrameHeader(d, sampleWidthCode, 0);
            d += 12;
        }
        for (uint32_t i = 0; i < data; ++i) {
            d[i] = Pixel(offset + i);
        }
        std::memset(d + data, 0xAA, 4);                 // trailer
    }
    s.work = s.pristine;
    return s;
}

// The camera side: one descriptor, handed out for every frame.
struct BenchCamera {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kFrameBytes);
    tStFrameInfo frame;
    benchmark::IterationCount arrived = 0;

    // Replaces the descriptor so that nothing from the previous frame remains in it; the buffer
    // keeps its old bytes.
    void Reset() {
        frame = tStFrameInfo{};
        frame.pBuffer = buffer.data();
        frame.bufferSize = kFrameBytes;
        frame.expectedBytes = kFrameBytes;
        frame.tag = kTag;
        frame.lineBytes = 1024;
    }
    static tStFrameInfo* Frame(void* user) { return &static_cast<BenchCamera*>(user)->frame; }
    static void Arrived(void* user) { ++static_cast<BenchCamera*>(user)->arrived; }
};

void AssembleFrames(benchmark::State& state, Stream stream, uint32_t format) {
    BenchCamera camera;
    StreamAssembler assembler;
    assembler.Initialise(&BenchCamera::Frame, &BenchCamera::Frame, &BenchCamera::Arrived, nullptr, &camera);
    assembler.Start(format);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(stream.work.data(), stream.pristine.data(), stream.pristine.size());
        camera.Reset();
        state.ResumeTiming();
        for (const Packet& p : stream.packets) {
            assembler.Feed(stream.work.data() + p.offset, p.length);
        }
        benchmark::DoNotOptimize(camera.buffer.data());
    }
    // The arrival count covers each frame, but the status only the last one, because Reset()
    // clears it before every frame.
    if (camera.arrived != state.iterations() || camera.frame.status != 0) {
        state.SkipWithError("frames did not arrive complete");
    }
    // Yields the bytes_per_second counter that RatioReporter collects.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(kFrameBytes, 0x5A);
    std::vector<uint8_t> dst(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kFrameBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_AssembleVersion0(benchmark::State& state) { AssembleFrames(state, BuildVersion0Stream(), 0); }
void BM_AssembleVersion1(benchmark::State& state) { AssembleFrames(state, BuildVersion1Stream(7), 1); }
void BM_AssembleVersion2_8bit(benchmark::State& state) { AssembleFrames(state, BuildVersion1Stream(7), 2); }
void BM_AssembleVersion2_16bit(benchmark::State& state) { AssembleFrames(state, BuildVersion1Stream(11), 2); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_AssembleVersion0);
BENCHMARK(BM_AssembleVersion1);
BENCHMARK(BM_AssembleVersion2_8bit);
BENCHMARK(BM_AssembleVersion2_16bit);

// Keeps each benchmark's bytes per second for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Calls the base first so the usual console table still appears. Aggregates and failed runs
    // are left out; with repetitions the last one overwrites the earlier rates.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end()) {
                rates[run.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto base = reporter.rates.find("BM_Memcpy");
    // A filter that leaves out BM_Memcpy, or a failed run of it, leaves no base to divide by, so
    // the ratios are skipped and the program still succeeds.
    if (base == reporter.rates.end() || base->second <= 0) {
        return 0;
    }
    std::printf("\nframe of %u bytes; memcpy %.0f MB/s\n", kFrameBytes, base->second / 1e6);
    for (const auto& [name, rate] : reporter.rates) {
        if (name != base->first) {
            std::printf("%-28s %8.0f MB/s  %.2f x memcpy\n", name.c_str(), rate / 1e6, rate / base->second);
        }
    }
    return 0;
}
