// The image files of the capture application: TIFF written and read through
// libtiff, and plain (text) PGM and PPM written through buffered files. Each
// class serves one file for one frame: construct, open, one write or read,
// close.
//
// libtiff's messages are silenced per file (handlers of our own given at the
// open), so a host program that loads the library keeps its own handlers;
// the same options cap libtiff's single allocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "childdriver/orva_api.h"

struct tiff;

namespace orva::capture {

// The largest image the reader yields: 256 MiB.
inline constexpr std::uint64_t kMaxReadImageBytes = 256u << 20;

class CTiffWriter {
public:
    CTiffWriter() = default;
    ~CTiffWriter() { Close(); }
    CTiffWriter(const CTiffWriter&) = delete;
    CTiffWriter& operator=(const CTiffWriter&) = delete;

    bool Open(const char* path);
    // Writes the frame as one row per strip, uncompressed: mono 8 (2) as 8-bit
    // grey, mono 16 (3) as 16-bit grey, RGB48 (10) as 16-bit RGB, BGRX32 (11)
    // as 8-bit RGB. 16-bit samples are shifted left by 16 - bit depth when
    // msbAlign is set. False when no file is open, the format is another one,
    // the frame's buffer cannot hold its image, or a strip or the final flush
    // fails.
    bool Write(const Orva_Frame& frame, bool msbAlign);
    void Close();

private:
    struct tiff* file_ = nullptr;
};

class CTiffReader {
public:
    CTiffReader() = default;
    virtual ~CTiffReader();
    CTiffReader(const CTiffReader&) = delete;
    CTiffReader& operator=(const CTiffReader&) = delete;

    virtual bool Open(const char* path);
    // The bytes of the image Read yields: width x height x 1 (8 bits, 1
    // sample), 2 (16/1), 4 (8/3, as BGRX) or 6 (16/3). False when a field is
    // missing, the layout is one the reader does not decode, or the image
    // exceeds kMaxReadImageBytes.
    virtual bool GetImageSize(std::uint32_t& size);
    // Strip size x number of strips; false when either is 0 or the product
    // does not fit 32 bits.
    virtual bool GetRawSize(std::uint32_t& size);
    // Fills the caller's frame (its buffer and buffer size stay the caller's):
    // format 2, 3, 10 or 11, width, height, bit depth, size, pixels. False,
    // before anything is copied, when the buffer cannot hold the image; false
    // when a strip cannot be read whole.
    virtual bool Read(Orva_Frame& frame);

    // Opens a TIFF held in memory (the bytes must outlive the reader).
    bool OpenMemory(const std::uint8_t* data, std::size_t size);

    // The memory a reader opened with OpenMemory reads from.
    struct MemoryFile {
        const std::uint8_t* data = nullptr;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };

private:
    void Close();

    struct tiff* file_ = nullptr;
    MemoryFile memory_;
};

class CPnmWriter {
public:
    CPnmWriter() = default;
    ~CPnmWriter() { Close(); }
    CPnmWriter(const CPnmWriter&) = delete;
    CPnmWriter& operator=(const CPnmWriter&) = delete;

    bool Open(const char* path);
    // Plain "P2" for mono 8 and 16 (2, 3), plain "P3" for XRGB32 (9), RGB48
    // (10) and BGRX32 (11). False when no file is open, the format is another
    // one, the buffer cannot hold the image or a write fails.
    bool Write(const Orva_Frame& frame);
    // Flushes and closes the file; false when either fails (or none was open).
    bool Close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace orva::capture
