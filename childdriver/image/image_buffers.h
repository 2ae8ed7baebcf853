// The two records through which a filter sees a frame: it reads the input
// record and writes its result through the output record.
#pragma once

#include <cstdint>

#include "childdriver/image/image_enums.h"

namespace CV {

// Input of every filter. Filled by the pipeline from an image record, by the
// auto exposure and by the API's single-frame post-processing.
struct CvInImageBufferStruct {
    std::uint8_t* data = nullptr;        // the frame's samples
    std::uint32_t size = 0;              // bytes of samples
    std::uint32_t width = 0;             // pixels per row
    std::uint32_t height = 0;            // rows
    std::uint32_t bitDepth = 0;          // significant bits per sample
    std::uint32_t colourPattern = 0;     // CvColourPatternEnum
    std::uint32_t imageFormat = 0;       // CvImageFormatEnum
    std::uint32_t filterColour = 0;      // the colour pattern again; the filter wheel files by it
    std::uint32_t symmetricalBinningMode = 0;
    bool rtv = false;                    // taken in RTV mode
    void* camera = nullptr;              // the CvFilterCamera that took the frame (FilterCameraPointer)
};

// Output of every filter. The caller provides the buffer and says how many
// bytes it holds (capacity); the filter writes at most that many and reports
// in size how many it wrote.
struct CvOutImageBufferStruct {
    std::uint8_t* data = nullptr;        // the buffer the filter writes into
    std::uint32_t size = 0;              // bytes written
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t imageFormat = 0;       // CvImageFormatEnum
    std::uint32_t capacity = 0;          // bytes the buffer holds; nothing is written past it

    // True when the buffer can take bytes bytes. Filters compute what they
    // are about to write in 64 bits and ask this before writing anything.
    bool HasRoomFor(std::uint64_t bytes) const {
        return bytes <= capacity && (data != nullptr || bytes == 0);
    }
};

}  // namespace CV
