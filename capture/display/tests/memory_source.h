// A frame source over a frame of the test's own: a buffer, its record and
// its header, with the holds counted.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/display/display_pipeline.h"
#include "capture/display/image_format.h"

namespace orva::capture::testing {

class MemorySource : public CFrameSource {
public:
    // A frame of format, size and bit depth whose sample s of pixel (x, y)
    // is value(x, y, s).
    template <typename Value>
    void Fill(std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint16_t bitDepth, Value value) {
        const std::uint32_t bpp = BytesPerPixel(format);
        const bool wide = Is16BitFormat(format);
        const std::uint32_t samples = wide ? bpp / 2 : bpp;
        bytes.assign(CalcImageSize(format, width, height), 0);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                for (std::uint32_t s = 0; s < samples; ++s) {
                    const std::uint64_t i = (std::uint64_t{y} * width + x) * samples + s;
                    const std::uint32_t v = value(x, y, s);
                    if (wide) reinterpret_cast<std::uint16_t*>(bytes.data())[i] = static_cast<std::uint16_t>(v);
                    else bytes[i] = static_cast<std::uint8_t>(v);
                }
        frame = Orva_Frame{};
        frame.pBuffer = bytes.data();
        frame.bufferSize = static_cast<std::uint32_t>(bytes.size());
        frame.format = format;
        frame.width = width;
        frame.height = height;
        frame.size = frame.bufferSize;
        frame.bitDepth = bitDepth;
    }
    // Sample s of pixel (x, y) of the frame.
    std::uint32_t At(std::uint32_t x, std::uint32_t y, std::uint32_t s = 0) const {
        const std::uint32_t bpp = BytesPerPixel(frame.format);
        const bool wide = Is16BitFormat(frame.format);
        const std::uint32_t samples = wide ? bpp / 2 : bpp;
        const std::uint64_t i = (std::uint64_t{y} * frame.width + x) * samples + s;
        return wide ? reinterpret_cast<const std::uint16_t*>(bytes.data())[i] : bytes[i];
    }

    bool GetNewestFrame(Orva_Frame* out, FrameHeader* outHeader) override {
        if (bytes.empty()) return false;
        ++holds;
        if (out != nullptr) *out = frame;
        if (outHeader != nullptr) *outHeader = header;
        return true;
    }
    void ReleaseFrame() override { ++releases; }

    std::vector<std::uint8_t> bytes;
    Orva_Frame frame{};
    FrameHeader header{};
    int holds = 0;
    int releases = 0;
};

// Sample s of pixel (x, y) of an output frame.
inline std::uint32_t SampleOf(const Orva_Frame& f, std::uint32_t x, std::uint32_t y,
                              std::uint32_t s = 0) {
    const std::uint32_t bpp = BytesPerPixel(f.format);
    const bool wide = Is16BitFormat(f.format);
    const std::uint32_t samples = wide ? bpp / 2 : bpp;
    const std::uint64_t i = (std::uint64_t{y} * f.width + x) * samples + s;
    return wide ? static_cast<const std::uint16_t*>(f.pBuffer)[i]
                : static_cast<const std::uint8_t*>(f.pBuffer)[i];
}

}  // namespace orva::capture::testing
