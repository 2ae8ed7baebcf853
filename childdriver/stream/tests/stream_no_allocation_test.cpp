// Feeding packets allocates nothing: this program counts every allocation
// through the global operator new while whole frames are assembled.
#include <gtest/gtest.h>

#include "childdriver/stream/tests/golden_packets.h"
#include "common/testing/allocation_counter.h"

namespace orva::stream::testing {
namespace {

// A camera side that hands out one prepared descriptor and allocates nothing.
struct PreparedCamera {
    Bytes buffer = Bytes(8, kUntouched);
    tStFrameInfo frame;
    int arrivals = 0;

    PreparedCamera() {
        // The descriptor points into this object's own buffer, so a copy of the camera would still
        // fill the original's bytes.
        frame.pBuffer = buffer.data();
        frame.bufferSize = 8;
        frame.expectedBytes = 8;
        frame.lineBytes = 8;
        frame.tag = kStreamTag;
    }
    // Serves as both the new-frame and the frame-to-fill callback, since there is only one
    // descriptor to give.
    static tStFrameInfo* Frame(void* user) { return &static_cast<PreparedCamera*>(user)->frame; }
    static void Arrived(void* user) { ++static_cast<PreparedCamera*>(user)->arrivals; }
};

TEST(StreamAllocation, AssemblingFramesAllocatesNothing) {
    struct Stream {
        uint32_t format;
        std::vector<Bytes> packets;
    };
    // Each stream is copied so that its packets are writable: Feed converts words in place.
    for (Stream s : {Stream{0, {kV0FirstGroup, kV0SecondGroup}}, Stream{1, {kV1Start, kV1Rest}},
                     Stream{2, {kV1Start, kV1Rest}}}) {
        SCOPED_TRACE(s.format);
        PreparedCamera camera;
        StreamAssembler assembler;
        assembler.Initialise(&PreparedCamera::Frame, &PreparedCamera::Frame, &PreparedCamera::Arrived, nullptr,
                             &camera);
        assembler.Start(s.format);

        // Counting begins after the camera, packets and callbacks are set up and stops before the
        // expectations, whose messages may allocate.
        orva::testing::AllocationCount count;
        for (Bytes& packet : s.packets) {
            assembler.Feed(packet.data(), static_cast<uint32_t>(packet.size()));
        }
        assembler.Detach();
        const std::uint64_t allocations = count.Stop();

        EXPECT_EQ(allocations, 0u) << "sizes: " << count.FirstSizes();
        // Without a completed frame, a count of zero allocations would prove nothing.
        EXPECT_EQ(camera.arrivals, 1);
        EXPECT_EQ(camera.frame.status, kStFrameComplete);
    }
}

}  // namespace
}  // namespace orva::stream::testing
