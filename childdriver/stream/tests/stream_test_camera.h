// A stand-in for the camera layer on the other side of the stream assembler:
// it makes a descriptor for each starting frame, records which descriptors
// arrive, and checks the outcome of a fed packet stream against a table.
#ifndef ORVA_CHILDDRIVER_STREAM_TESTS_STREAM_TEST_CAMERA_H
#define ORVA_CHILDDRIVER_STREAM_TESTS_STREAM_TEST_CAMERA_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childdriver/stream/st_frame_info.h"
#include "childdriver/stream/stream_assembler.h"

namespace orva::stream::testing {

using Bytes = std::vector<uint8_t>;

// Joins hand-written byte fragments into one packet.
Bytes Cat(std::initializer_list<Bytes> parts);
// n bytes of value v.
Bytes Fill(size_t n, uint8_t v);

// Bytes a fresh frame buffer holds before the assembler writes to it.
inline constexpr uint8_t kUntouched = 0xCD;
inline constexpr uint8_t kStreamTag = 0x07;

struct FrameGeometry {
    uint32_t bufferSize;
    uint32_t expectedBytes;
    uint32_t lineBytes;
    uint8_t interlaced;
};
FrameGeometry Progressive(uint32_t bytes);
FrameGeometry Interlaced(uint32_t lines, uint32_t lineBytes);

class StreamTestCamera {
public:
    struct Frame {
        tStFrameInfo info;
        Bytes buffer;
        int arrivals = 0;
    };

    explicit StreamTestCamera(FrameGeometry geometry);

    void Attach(StreamAssembler& assembler);

    const std::vector<std::unique_ptr<Frame>>& Frames() const { return frames_; }
    int Overruns() const { return overruns_; }

    // Knobs of the camera side.
    bool takesFrames = true;  // callback 2 gives a descriptor
    bool fillsFrames = true;  // callback 1 gives the newest descriptor
    bool givesBuffers = true; // descriptors carry their pixel buffer (else a null one)
    std::function<void()> onNewFrame;

private:
    static tStFrameInfo* FrameToFill(void* user);
    static tStFrameInfo* NewFrame(void* user);
    static void FrameArrived(void* user);
    static void Overrun(void* user);

    FrameGeometry geometry_;
    std::vector<std::unique_ptr<Frame>> frames_;
    Frame* filling_ = nullptr;
    int overruns_ = 0;
};

// What one descriptor looks like after the stream.
struct FrameOutcome {
    uint32_t status;
    int arrivals;
    Bytes bytes;
    uint32_t frameNumber;
    uint32_t colourPattern;
    uint32_t timeValue;
};

struct StreamCase {
    std::string name;
    uint32_t format;
    FrameGeometry geometry;
    std::vector<Bytes> packets;
    std::vector<FrameOutcome> frames;  // every descriptor made, in order
};

// Case names for parameterised tests; failures print the name, not the bytes.
std::string StreamCaseName(const ::testing::TestParamInfo<StreamCase>& info);
void PrintTo(const StreamCase& c, std::ostream* os);

// Feeds each packet from a buffer of exactly its size and checks every
// descriptor the camera made against the case.
void RunStreamCase(const StreamCase& c);

}  // namespace orva::stream::testing

#endif
