// Hand-written frame headers and packets shared by the stream tests. A frame
// header is six big-endian 16-bit words {frame number, tag and colour
// pattern, time high, time low, sample width and field flag, group payload
// bytes}.
#ifndef ORVA_CHILDDRIVER_STREAM_TESTS_GOLDEN_PACKETS_H
#define ORVA_CHILDDRIVER_STREAM_TESTS_GOLDEN_PACKETS_H

#include "childdriver/stream/tests/stream_test_camera.h"

namespace orva::stream::testing {

// Frame 0x0101, tag 7, colour pattern 5, time 0x11223344, 8-bit samples,
// first field, groups of 4 data bytes.
inline const Bytes kHeaderA = {0x01, 0x01, 0x07, 0x05, 0x11, 0x22, 0x33, 0x44, 0x07, 0x01, 0x00, 0x04};
// Frame 0x0102, tag 7, colour pattern 6, time 0x55667788, otherwise as A.
inline const Bytes kHeaderB = {0x01, 0x02, 0x07, 0x06, 0x55, 0x66, 0x77, 0x88, 0x07, 0x01, 0x00, 0x04};
// As A, but tagged 6: exposed under an older parameter set.
inline const Bytes kHeaderStaleTag = {0x01, 0x01, 0x06, 0x05, 0x11, 0x22, 0x33, 0x44, 0x07, 0x01, 0x00, 0x04};
// As A, but field flag 0: the second field of an interlaced frame.
inline const Bytes kHeaderField2 = {0x01, 0x01, 0x07, 0x05, 0x11, 0x22, 0x33, 0x44, 0x07, 0x00, 0x00, 0x04};
// As A, but sample width code 11 (16-bit samples) and colour pattern 6.
inline const Bytes kHeader16Bit = {0x01, 0x01, 0x07, 0x06, 0x11, 0x22, 0x33, 0x44, 0x0B, 0x01, 0x00, 0x04};
// As A, but colour pattern 1: the filter wheel's green exposure.
inline const Bytes kHeaderGreen = {0x01, 0x01, 0x07, 0x01, 0x11, 0x22, 0x33, 0x44, 0x07, 0x01, 0x00, 0x04};

inline constexpr uint32_t kFrameA = 0x0101;
inline constexpr uint32_t kFrameB = 0x0102;
inline constexpr uint32_t kTimeA = 0x11223344;
inline constexpr uint32_t kTimeB = 0x55667788;

inline const Bytes kTrailer = {0xAA, 0xAA, 0xAA, 0xAA};

// Version 1: frame start of frame identifier 0x2A with data 1 2 3 4 of frame
// A; the packet with its data 5 6 7 8 at offset 4.
inline const Bytes kV1Start = Cat({{0x02, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00}, kHeaderA, {1, 2, 3, 4}, kTrailer});
inline const Bytes kV1Rest = Cat({{0x00, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x04}, {5, 6, 7, 8}, kTrailer});

// Version 0 (layout in the version 0 tests): the group at block sequence
// number 0 opening frame A with data 1 2 3 4, and the group at 4 with data
// 5 6 7 8.
inline const Bytes kV0FirstGroup = Cat({{0x00, 0x04, 0x80, 0x00, 0xEE, 0xEE, 0xEE, 0xEE},
                                        {0x80, 0x01}, kHeaderA, {0x01, 0x02},
                                        {0x03, 0x04}, Fill(14, 0xEE), Fill(32, 0xEE)});
inline const Bytes kV0SecondGroup = Cat({{0x00, 0x04, 0x80, 0x04, 0xEE, 0xEE, 0xEE, 0xEE},
                                         {0x00, 0x01}, Fill(12, 0xEE), {0x05, 0x06},
                                         {0x07, 0x08}, Fill(14, 0xEE), Fill(32, 0xEE)});

// A descriptor the assembler marked invalid without writing to it.
inline FrameOutcome NotAssembled(uint32_t bufferSize) {
    return FrameOutcome{kStFrameInvalid, 0, Fill(bufferSize, kUntouched), 0, 0, 0};
}

}  // namespace orva::stream::testing

#endif
