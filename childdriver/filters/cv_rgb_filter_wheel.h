// Colour frames from a monochrome camera with an RGB filter wheel.
//
// The camera delivers three successive exposures, red, green and blue, each
// carrying its colour in the frame's colour pattern (0, 1, 3). The filter
// stores one exposure of each colour, holds the incomplete frames back
// (kFilterKeptBack, so the pipeline does not deliver them) and packs the
// three into one frame of its output format when the third colour arrives.
// It acts only while the camera reports the filter-wheel image format (3).
//
// Process and Reset run on different threads (the streaming thread, the
// API's); every member below is used only under the filter's own semaphore.
#pragma once

#include <cstdint>

#include "childdriver/filters/prim_block.h"
#include "childdriver/hal/hal_lock.h"
#include "childdriver/image/cv_image_filter.h"

namespace CV {

class CvRGBFilterWheel : public CvImageFilter {
public:
    explicit CvRGBFilterWheel(std::uint16_t outputFormat);
    ~CvRGBFilterWheel() override = default;
    CvRGBFilterWheel(const CvRGBFilterWheel&) = delete;
    CvRGBFilterWheel& operator=(const CvRGBFilterWheel&) = delete;

    // kFilterPassThrough unless the camera reports the filter-wheel format;
    // kFilterKeptBack for a frame before the cycle starts, of the wrong
    // colour, or that leaves the cycle incomplete; kFilterWrote with the
    // packed frame. Failures keep the stored exposures: kFilterCannotProduce
    // when the output format is outside 6 to 12, does not match the sample
    // width of the exposures (8-bit: 6, 8, 9, 11, 12; 16-bit: 7, 10) or a
    // packing primitive fails; kFilterOutputTooSmall when the packed frame
    // does not fit; kFilterBuffersMissing without buffers;
    // kPipelineBadArgument for an exposure larger than its input or the
    // buffers (nothing stored); the camera status of a failed semaphore.
    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override;
    // Stores the set-up size and allocates the buffers (width x height x 2
    // bytes each) unless they exist. kFilterBuffersMissing when they cannot
    // be had.
    FilterStatus Init(std::uint32_t width, std::uint32_t height) override;
    FilterStatus SetOutputFormat(std::uint32_t format) override;
    std::uint32_t GetOutputFormat() const;
    // Back to idle: the next frame must carry the start colour again.
    void Reset() override;
    // Enable allocates the buffers from the set-up size when they are
    // missing; Disable releases them.
    void Enable() override;
    void Disable() override;
    // ImageFormatByteSize(output format) x the input size for the frame that
    // completes a cycle; otherwise the input size.
    std::uint32_t GetNeededOutputBufferSize(const CvInImageBufferStruct* in) override;

    // Allocates the buffers with that size unless they exist (the set-up
    // size stays); false when they do not exist afterwards.
    bool AllocateBuffers(std::uint32_t width, std::uint32_t height);
    void FreeBuffers();

private:
    bool AllocateBuffersLocked(std::uint32_t width, std::uint32_t height);
    void ResetLocked();
    // Packs the stored planes into out by the output format.
    FilterStatus Pack(CvOutImageBufferStruct* out) const;
    // Red, green and blue plane of plane-size bytes, one after another.
    void PackImages(std::uint8_t* destination) const;

    mutable HalSemaphoreHolder m_semaphore;
    std::uint32_t m_outputFormat;
    bool m_started = false;
    std::uint16_t m_expectedColour = 0;
    std::uint16_t m_redCount = 0;
    std::uint16_t m_greenCount = 0;
    std::uint16_t m_blueCount = 0;
    std::uint32_t m_frameWidth = 0;
    std::uint32_t m_frameHeight = 0;
    PrimBytes m_red;
    PrimBytes m_green;
    PrimBytes m_blue;
    std::uint64_t m_bufferBytes = 0;
    std::uint32_t m_planeSize = 0;
    std::uint32_t m_sampleBytes = 1;
    std::uint32_t m_setupWidth = 0;
    std::uint32_t m_setupHeight = 0;
};

}  // namespace CV
