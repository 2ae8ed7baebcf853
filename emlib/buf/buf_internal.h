// What the image-buffer files share: pixel sizes, the handle tables'
// readers and the check that a script's decode groups fit a buffer.
#pragma once

#include "emlib/cvemcam.h"

namespace orva::emlib::buf {

inline constexpr i16 kMaxBuffers = 128;
inline constexpr i16 kMaxImages = 256;
inline constexpr u16 kMaxMapValue = 8192;

// Bytes of one pixel of a bit-depth code, 0 for an invalid code.
inline u32 BytesPerPixel(i16 bitDepth) {
    if (bitDepth < 0 || bitDepth > 5) return 0;
    return bitDepth < 2 ? 1u : bitDepth < 4 ? 2u : 4u;
}

// The buffer of a valid handle, else null with the handle's error code set.
ImageBuffer* ValidBuffer(i16 hbuf);

// 0 when every entry of the groups writes rows exactly as wide as its image
// and each image receives exactly its rows, in a buffer of 16-bit pixels;
// else the code that refuses the decode (29002, 29007, 4011).
u16 GroupsFitBuffer(const ScriptGroup* groups, const ImageBuffer& buffer);

// Copies the pixels of one exposure from the stream into the images, group
// by group, each image filling row by row from images[region].
void DecodeGroups(const ScriptGroup* groups, const u16* stream, u16* const* images);

// Pixels the groups read from the stream of one exposure.
std::uint64_t GroupPixels(const ScriptGroup* groups);

}  // namespace orva::emlib::buf
