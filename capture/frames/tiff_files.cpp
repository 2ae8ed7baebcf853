/*
 * Saves frames as uncompressed TIFFs and decodes strip-based TIFFs, from disk or memory, into a
 * buffer the caller supplies. Writer and reader each hold one libtiff handle, which must be opened
 * before use and is released by Close. On reading, ReadLayout decides whether the image is
 * acceptable and which frame format it becomes; GetImageSize reports the bytes needed and Read
 * fills the buffer. 8-bit colour has three samples in the file but four bytes in a frame, so both
 * directions repack it.
 */
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "capture/display/image_format.h"
#include "capture/frames/image_files.h"

namespace orva::capture {

namespace {

// libtiff's messages about one file are dropped, without touching the
// process-wide handlers a host program may rely on.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using Options = std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)>;

// Yields an empty pointer when libtiff cannot allocate the options; both ways of opening check for
// that. The allocation cap stops a damaged header from making libtiff request more than
// kMaxReadImageBytes in one piece.
Options SilentOptions() {
    Options options(TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &Silent, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &Silent, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                            static_cast<tmsize_t>(kMaxReadImageBytes));
    }
    return options;
}

TIFF* OpenSilently(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    Options options = SilentOptions();
    return options ? TIFFOpenExt(path, mode, options.get()) : nullptr;
}

// ---- A TIFF held in memory ---------------------------------------------------------

using Memory = CTiffReader::MemoryFile;

// A request reaching past the end is cut short: with 100 bytes and the offset at 96, asking for 8
// copies 4. The offset is tested before the subtraction because MemorySeek may have moved beyond
// the end, where size minus offset would wrap.
tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* m = static_cast<Memory*>(handle);
    if (size <= 0 || m->offset >= m->size) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size),
                                                    m->size - m->offset);
    std::memcpy(buffer, m->data + m->offset, n);
    m->offset += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) { return -1; }

// SEEK_SET keeps the base at 0. Because toff_t is unsigned, a negative step arrives as a huge
// number and is refused; two values of at most 2^62 cannot wrap when added. A refused seek leaves
// the position as it was.
toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<Memory*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = m->offset;
    if (whence == SEEK_END) base = m->size;
    if (offset > (std::uint64_t{1} << 62) || base > (std::uint64_t{1} << 62))
        return static_cast<toff_t>(-1);
    m->offset = base + offset;
    return m->offset;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<Memory*>(handle)->size; }
// Returning 0 tells libtiff that no mapping is available, so it goes through MemoryRead and
// MemorySeek.
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

// ---- What the reader yields ------------------------------------------------------------

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 1;
    std::uint32_t format = 0;
    std::uint64_t imageBytes = 0;
};

// The layout of the file's image, when it is one the reader decodes rightly:
// 8 or 16 unsigned bits, 1 (min-is-black) or 3 (RGB) contiguous samples, in
// strips. A file without SamplesPerPixel counts as 1 sample unless
// requireSamples is set.
bool ReadLayout(TIFF* tif, bool requireSamples, Layout& out) {
    Layout l;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) != 1 ||
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &l.bits) != 1)
        return false;
    if (TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples) != 1) {
        if (requireSamples) return false;
        l.samples = 1;
    }
    if (TIFFIsTiled(tif)) return false;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG) return false;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat != SAMPLEFORMAT_UINT) return false;
    // A missing photometric tag is tolerated, but one that contradicts the sample count is not: a
    // min-is-white image would otherwise come out inverted, and a palette image as bare indices.
    std::uint16_t photometric = 0;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
        photometric != (l.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK))
        return false;

    if (l.bits == 8 && l.samples == 1) {
        l.format = cvfmtMono8;
    } else if (l.bits == 8 && l.samples == 3) {
        l.format = cvfmtBgrx32;
    } else if (l.bits == 16 && l.samples == 1) {
        l.format = cvfmtMono16;
    } else if (l.bits == 16 && l.samples == 3) {
        l.format = cvfmtRgb48;
    } else {
        return false;
    }
    l.imageBytes = std::uint64_t{l.width} * l.height * BytesPerPixel(l.format);
    if (l.imageBytes == 0 || l.imageBytes > kMaxReadImageBytes) return false;
    out = l;
    return true;
}

}  // namespace

// ---- Writer -------------------------------------------------------------------------------

bool CTiffWriter::Open(const char* path) {
    Close();
    file_ = OpenSilently(path, "w");
    return file_ != nullptr;
}

void CTiffWriter::Close() {
    if (file_ != nullptr) TIFFClose(file_);
    file_ = nullptr;
}

bool CTiffWriter::Write(const Orva_Frame& frame, bool msbAlign) {
    if (file_ == nullptr) return false;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    switch (frame.format) {
        case cvfmtMono8:
            bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
            break;
        case cvfmtMono16:
            bits = 16, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
            break;
        case cvfmtRgb48:
            bits = 16, samples = 3, photometric = PHOTOMETRIC_RGB;
            break;
        case cvfmtBgrx32:
            bits = 8, samples = 3, photometric = PHOTOMETRIC_RGB;
            break;
        default:
            return false;
    }
    // The caller's record: its buffer must hold the image it describes.
    const std::uint32_t imageBytes = CalcImageSize(frame.format, frame.width, frame.height);
    if (frame.pBuffer == nullptr || imageBytes == 0 ||
        (frame.bufferSize != 0 && frame.bufferSize < imageBytes))
        return false;

    // One row per strip makes the strip number equal to the row number, which the loop below
    // relies on. The tags have to be in place before the first strip, since libtiff fixes the
    // image structure once writing starts.
    TIFFSetField(file_, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFSetField(file_, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(file_, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(file_, TIFFTAG_IMAGEWIDTH, frame.width);
    TIFFSetField(file_, TIFFTAG_IMAGELENGTH, frame.height);
    TIFFSetField(file_, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(file_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(file_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);

    const std::size_t rowBytes = std::size_t{bits} / 8 * frame.width * samples;
    const std::size_t sourceRow = std::size_t{BytesPerPixel(frame.format)} * frame.width;
    // Moves the samples' top bit to bit 15: at a bitDepth of 12 the shift is 4, and 4095 becomes
    // 65520. A depth outside 1 to 16 gives no shift, and the 8-bit formats ignore it.
    const unsigned shift =
        msbAlign && frame.bitDepth >= 1 && frame.bitDepth <= 16 ? 16u - frame.bitDepth : 0u;
    std::vector<std::uint8_t> scratch(rowBytes);
    const auto* source = static_cast<const std::uint8_t*>(frame.pBuffer);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = source + y * sourceRow;
        void* strip = scratch.data();
        if (frame.format == cvfmtBgrx32) {
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                scratch[3 * x] = row[4 * x + 2];
                scratch[3 * x + 1] = row[4 * x + 1];
                scratch[3 * x + 2] = row[4 * x];
            }
        } else if (Is16BitFormat(frame.format)) {
            for (std::size_t i = 0; i < rowBytes; i += 2) {
                std::uint16_t sample;
                // Copied with memcpy since the frame's buffer need not be aligned for 16-bit
                // access.
                std::memcpy(&sample, row + i, 2);
                sample = static_cast<std::uint16_t>(sample << shift);
                std::memcpy(&scratch[i], &sample, 2);
            }
        } else {
            strip = const_cast<std::uint8_t*>(row);  // 8-bit grey is written as it is
        }
        if (TIFFWriteEncodedStrip(file_, y, strip, static_cast<tmsize_t>(rowBytes)) == -1)
            return false;
    }
    // Flushing here brings a late write error into the result; TIFFClose returns nothing.
    return TIFFFlush(file_) == 1;
}

// ---- Reader -------------------------------------------------------------------------------

CTiffReader::~CTiffReader() { Close(); }

void CTiffReader::Close() {
    if (file_ != nullptr) TIFFClose(file_);
    file_ = nullptr;
}

bool CTiffReader::Open(const char* path) {
    Close();
    file_ = OpenSilently(path, "r");
    return file_ != nullptr;
}

// The bytes are not copied and libtiff keeps the address of memory_, so both the caller's data and
// this object must stay in place until Close. Null data counts as 0 bytes, which hold no TIFF
// header, so the open fails.
bool CTiffReader::OpenMemory(const std::uint8_t* data, std::size_t size) {
    Close();
    memory_ = MemoryFile{data, data != nullptr ? size : 0, 0};
    Options options = SilentOptions();
    if (!options) return false;
    file_ = TIFFClientOpenExt("memory", "rm", &memory_, &MemoryRead, &MemoryWrite, &MemorySeek,
                              &MemoryClose, &MemorySize, &MemoryMap, &MemoryUnmap, options.get());
    return file_ != nullptr;
}

// Stricter than Read: a file that lacks SamplesPerPixel gets no size here, while Read takes it as
// one sample.
bool CTiffReader::GetImageSize(std::uint32_t& size) {
    Layout layout;
    if (file_ == nullptr || !ReadLayout(file_, true, layout)) return false;
    size = static_cast<std::uint32_t>(layout.imageBytes);
    return true;
}

// Full strips are counted, so the result can exceed the image: 100 rows at 8 per strip make 13
// strips, or 104 rows' worth. ReadLayout is not consulted, so a size can also be given for images
// Read refuses.
bool CTiffReader::GetRawSize(std::uint32_t& size) {
    if (file_ == nullptr) return false;
    const tmsize_t strip = TIFFStripSize(file_);
    const std::uint64_t strips = TIFFNumberOfStrips(file_);
    if (strip <= 0 || strips == 0) return false;
    const std::uint64_t raw = static_cast<std::uint64_t>(strip) * strips;
    if (raw > 0xFFFFFFFFu) return false;
    size = static_cast<std::uint32_t>(raw);
    return true;
}

bool CTiffReader::Read(Orva_Frame& frame) {
    Layout l;
    if (file_ == nullptr || !ReadLayout(file_, false, l)) return false;
    if (frame.pBuffer == nullptr || frame.bufferSize < l.imageBytes) return false;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(file_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const tmsize_t stripSize = TIFFStripSize(file_);
    if (rowsPerStrip == 0 || stripSize <= 0 || TIFFNumberOfStrips(file_) == 0) return false;
    // An absent tag defaults to a huge row count, meaning one strip for the whole image; capping
    // it at the height keeps the strip buffer and the loop step within the image.
    rowsPerStrip = std::min(rowsPerStrip, l.height);

    const std::uint64_t fileRow = std::uint64_t{l.width} * l.samples * (l.bits / 8);
    const std::uint64_t frameRow = std::uint64_t{l.width} * BytesPerPixel(l.format);
    const std::uint64_t stripBytes = fileRow * rowsPerStrip;
    if (static_cast<std::uint64_t>(stripSize) < stripBytes) return false;
    std::vector<std::uint8_t> scratch(stripBytes);

    // Set before decoding, so after a failed strip the frame already describes the image though
    // only some rows are filled. bitDepth is the storage width: 12-bit data saved in 16 bits reads
    // back as 16.
    frame.format = l.format;
    frame.width = l.width;
    frame.height = l.height;
    frame.bitDepth = l.bits;
    frame.size = static_cast<std::uint32_t>(l.imageBytes);

    auto* out = static_cast<std::uint8_t*>(frame.pBuffer);
    std::uint32_t strip = 0;
    for (std::uint32_t row = 0; row < l.height; row += rowsPerStrip, ++strip) {
        // The last strip may be shorter: 100 rows at 8 per strip leave 4 for strip 12. Anything
        // but the exact byte count ends the read.
        const std::uint32_t rows = std::min(rowsPerStrip, l.height - row);
        const std::uint64_t want = fileRow * rows;
        if (strip >= TIFFNumberOfStrips(file_) ||
            TIFFReadEncodedStrip(file_, strip, scratch.data(), static_cast<tmsize_t>(want)) !=
                static_cast<tmsize_t>(want))
            return false;
        std::uint8_t* target = out + frameRow * row;
        if (l.format == cvfmtBgrx32) {
            const std::uint64_t pixels = std::uint64_t{l.width} * rows;
            for (std::uint64_t p = 0; p < pixels; ++p) {
                // The fourth byte of the pixel is not written and keeps what the buffer held.
                target[4 * p] = scratch[3 * p + 2];
                target[4 * p + 1] = scratch[3 * p + 1];
                target[4 * p + 2] = scratch[3 * p];
            }
        } else {
            // libtiff has already put 16-bit samples into the machine's byte order, so a plain
            // copy is enough.
            std::memcpy(target, scratch.data(), want);
        }
    }
    return true;
}

}  // namespace orva::capture
