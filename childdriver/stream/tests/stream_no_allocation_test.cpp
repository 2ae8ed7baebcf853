// Feeding packets allocates nothing: this program counts every allocation
// through the global operator new while whole frames are assembled.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "childdriver/stream/tests/golden_packets.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n != 0 ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orva::stream::testing {
namespace {

// A camera side that hands out one prepared descriptor and allocates nothing.
struct PreparedCamera {
    Bytes buffer = Bytes(8, kUntouched);
    tStFrameInfo frame;
    int arrivals = 0;

    PreparedCamera() {
        frame.pBuffer = buffer.data();
        frame.bufferSize = 8;
        frame.expectedBytes = 8;
        frame.lineBytes = 8;
        frame.tag = kStreamTag;
    }
    static tStFrameInfo* Frame(void* user) { return &static_cast<PreparedCamera*>(user)->frame; }
    static void Arrived(void* user) { ++static_cast<PreparedCamera*>(user)->arrivals; }
};

TEST(StreamAllocation, AssemblingFramesAllocatesNothing) {
    struct Stream {
        uint32_t format;
        std::vector<Bytes> packets;
    };
    for (Stream s : {Stream{0, {kV0FirstGroup, kV0SecondGroup}}, Stream{1, {kV1Start, kV1Rest}},
                     Stream{2, {kV1Start, kV1Rest}}}) {
        SCOPED_TRACE(s.format);
        PreparedCamera camera;
        StreamAssembler assembler;
        assembler.Initialise(&PreparedCamera::Frame, &PreparedCamera::Frame, &PreparedCamera::Arrived, nullptr,
                             &camera);
        assembler.Start(s.format);

        const long before = g_allocations.load();
        for (Bytes& packet : s.packets) {
            assembler.Feed(packet.data(), static_cast<uint32_t>(packet.size()));
        }
        assembler.Detach();
        const long allocations = g_allocations.load() - before;

        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(camera.arrivals, 1);
        EXPECT_EQ(camera.frame.status, kStFrameComplete);
    }
}

}  // namespace
}  // namespace orva::stream::testing
