// Writes the seed corpus of the TIFF reader's fuzz target into a folder:
// small files of every kind the writer makes, compressed files, short last
// strips, and the layouts the reader refuses. Run by hand when the seeds
// change: make_tiff_seeds capture/frames/fuzz/corpus/tiff_reader
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/frames/image_files.h"

namespace {

namespace fs = std::filesystem;
using orva::capture::CTiffWriter;

// Describes one file for WriteWithLibtiff; the defaults give a plain 5 x 4 grey image of 8 bits
// with one row per strip. The seed table uses designated initialisers, which must name fields in
// declaration order, so reordering the fields breaks those entries.
struct Spec {
    std::uint32_t width = 5, height = 4;
    std::uint16_t bits = 8, samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint32_t rowsPerStrip = 1;
    bool tiled = false;
    // False leaves the SamplesPerPixel tag out of the file, while samples still takes part in the
    // size arithmetic.
    bool writeSamples = true;
    bool palette = false;
};

// Sets the tags first, then writes either one tile or all strips. libtiff needs the layout and
// compression before the first data call, so the tags cannot be moved below it.
void WriteWithLibtiff(const fs::path& path, const Spec& s) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
    if (s.writeSamples) TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    if (s.palette) {
        // One entry for each possible pixel value, 256 for 8 bits; the same ramp serves red, green
        // and blue. libtiff takes the length from BitsPerSample, which therefore has to be set
        // earlier, and copies the values, so the vector may end with this block.
        std::vector<std::uint16_t> map(1u << s.bits, 0x8000);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // Bits of a row rounded up to whole bytes. Five pixels of 2 bits make 10 bits, and (10 + 7) /
    // 8 gives 2 bytes. With separate planes a row holds a single sample per pixel, so samples is
    // left out of the product.
    const std::uint32_t lineBytes = (s.width * s.bits * (s.planar == 1 ? s.samples : 1) + 7) / 8;
    if (s.tiled) {
        // TIFF requires tile sides to be multiples of 16. One such tile covers the whole 5 x 4
        // default image; a larger tiled Spec would need more than tile 0.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        std::vector<std::uint8_t> tile(TIFFTileSize(tif), 0x5A);
        TIFFWriteEncodedTile(tif, 0, tile.data(), static_cast<tmsize_t>(tile.size()));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
        const std::uint32_t planes = s.planar == 1 ? 1 : s.samples;
        // Rounded up so that a partial last strip is counted: 5 rows at 2 per strip give 3 strips.
        const std::uint32_t strips = (s.height + s.rowsPerStrip - 1) / s.rowsPerStrip;
        // Runs on across planes, because separate planes store all strips of one plane before
        // those of the next. Three planes of 4 strips use numbers 0 to 11.
        std::uint32_t strip = 0;
        for (std::uint32_t plane = 0; plane < planes; ++plane) {
            for (std::uint32_t i = 0; i < strips; ++i, ++strip) {
                // The last strip holds only the rows that remain: with 5 rows at 2 per strip,
                // strip 2 gets 5 - 4 = 1 row.
                const std::uint32_t rows = std::min(s.rowsPerStrip, s.height - i * s.rowsPerStrip);
                std::vector<std::uint8_t> data(std::size_t{lineBytes} * rows);
                for (std::size_t b = 0; b < data.size(); ++b)
                    data[b] = static_cast<std::uint8_t>(b * 7 + i * 31 + plane);
                TIFFWriteEncodedStrip(tif, strip, data.data(), static_cast<tmsize_t>(data.size()));
            }
        }
    }
    TIFFClose(tif);
}

// Makes its seed through the application's own CTiffWriter, not through direct libtiff calls. The
// rows are packed without padding, so bytesPerPixel must agree with format: 4 x 3 pixels of 2
// bytes give a buffer of 24 bytes.
void WriteFrame(const fs::path& path, std::uint32_t format, std::uint32_t width,
                std::uint32_t height, std::uint32_t bytesPerPixel, std::uint16_t depth) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * bytesPerPixel);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13);
    Orva_Frame frame{};
    // The frame only points at the vector, which must stay alive and unresized until Write
    // returns.
    frame.pBuffer = pixels.data();
    frame.bufferSize = static_cast<std::uint32_t>(pixels.size());
    frame.format = format;
    frame.width = width;
    frame.height = height;
    frame.bitDepth = depth;
    CTiffWriter writer;
    if (writer.Open(path.c_str())) writer.Write(frame, true);
}

// Copies at most the first keep bytes of a file to make a cut-off seed. A shorter source is copied
// whole and not padded, because the size is the smaller of the two.
void Truncate(const fs::path& from, const fs::path& to, std::size_t keep) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(bytes.size(), keep));
    std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewrites the width and height entries of a little-endian file's first
// directory as 32-bit values.
void ClaimSize(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8 || bytes[0] != 'I') return;
    // Joins two bytes low byte first. The inner casts to unsigned stop a char of 0x80 or above
    // from extending its sign into the high byte.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    std::uint32_t ifd;
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    std::memcpy(&ifd, &bytes[4], 4);
    if (ifd + 2 > bytes.size()) return;
    const std::uint16_t entries = u16(ifd);
    // A directory is a 2-byte entry count followed by 12-byte entries. With the directory at 8,
    // entries start at 10, 22 and so on; the loop stops before an entry that would run past the
    // end of the file.
    for (std::uint16_t e = 0; e < entries && ifd + 2 + 12u * (e + 1) <= bytes.size(); ++e) {
        const std::size_t at = ifd + 2 + 12u * e;
        const std::uint16_t tag = u16(at);
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
        // The type is rewritten with the value, since 100000 does not fit a 16-bit SHORT. Within
        // an entry the type sits at byte 2 and the value at byte 8; the count at byte 4 is kept.
        const std::uint16_t longType = TIFF_LONG;
        const std::uint32_t value = tag == TIFFTAG_IMAGEWIDTH ? width : height;
        std::memcpy(&bytes[at + 2], &longType, 2);
        std::memcpy(&bytes[at + 8], &value, 4);
    }
    // Reading left the position at the end, so without this the changed bytes would be appended.
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tiff_seeds FOLDER\n");
        return 2;
    }
    const fs::path dir(argv[1]);
    fs::create_directories(dir);
    // The last two arguments are bytes per pixel and bit depth: the 16-bit formats declare 12 used
    // bits.
    WriteFrame(dir / "writer_mono8.tif", cvfmtMono8, 5, 3, 1, 8);
    WriteFrame(dir / "writer_mono16.tif", cvfmtMono16, 4, 3, 2, 12);
    WriteFrame(dir / "writer_rgb48.tif", cvfmtRgb48, 3, 2, 6, 12);
    WriteFrame(dir / "writer_bgrx32.tif", cvfmtBgrx32, 3, 3, 4, 8);

    const std::vector<std::pair<const char*, Spec>> specs = {
        {"lzw.tif", {.compression = COMPRESSION_LZW, .rowsPerStrip = 2}},
        {"deflate_rgb16.tif", {.bits = 16, .samples = 3, .photometric = PHOTOMETRIC_RGB,
                               .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 4}},
        {"packbits.tif", {.compression = COMPRESSION_PACKBITS}},
        {"short_last_strip.tif", {.width = 7, .height = 5, .bits = 16, .rowsPerStrip = 2}},
        {"tiled.tif", {.tiled = true}},
        {"planar.tif", {.samples = 3, .photometric = PHOTOMETRIC_RGB,
                        .planar = PLANARCONFIG_SEPARATE}},
        {"min_is_white.tif", {.photometric = PHOTOMETRIC_MINISWHITE}},
        {"palette.tif", {.photometric = PHOTOMETRIC_PALETTE, .palette = true}},
        {"signed.tif", {.bits = 16, .sampleFormat = SAMPLEFORMAT_INT}},
        {"two_bits.tif", {.bits = 2}},
        {"four_samples.tif", {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED}},
        {"no_samples_per_pixel.tif", {.writeSamples = false}},
        {"huge.tif", {.width = 100000, .height = 100000, .rowsPerStrip = 100000}},
    };
    for (const auto& [name, spec] : specs) {
        if (std::strcmp(name, "huge.tif") == 0) {
            // A small file whose directory then claims the huge size.
            WriteWithLibtiff(dir / name, Spec{.bits = 16, .samples = 3,
                                               .photometric = PHOTOMETRIC_RGB});
            // Takes only the two sizes from the table entry. Writing that image for real would
            // mean 100000 x 100000 pixels of data, whereas the file on disk keeps its 5 x 4
            // pixels.
            ClaimSize(dir / name, spec.width, spec.height);
            continue;
        }
        WriteWithLibtiff(dir / name, spec);
    }
    // These cuts read files made above, so they must stay after both the writer seeds and the
    // loop. The 6 bytes of the last one are less than the 8-byte TIFF header.
    Truncate(dir / "writer_mono16.tif", dir / "truncated_mono16.tif", 40);
    Truncate(dir / "lzw.tif", dir / "truncated_lzw.tif", 30);
    Truncate(dir / "writer_bgrx32.tif", dir / "truncated_header.tif", 6);
    return 0;
}
