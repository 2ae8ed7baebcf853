// TIFF and plain PGM/PPM files: the written bytes, round trips, files that
// libtiff wrote in other layouts, and files the reader refuses.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/display/image_format.h"
#include "capture/frames/image_files.h"
#include "common/testing/temp_dir.h"

namespace orva::capture {
namespace {

// Owns the pixel bytes together with a frame record that points into them. A copy of this struct
// would still point at the original's storage, and resizing bytes would leave pBuffer dangling.
struct Image {
    std::vector<std::uint8_t> bytes;
    Orva_Frame frame{};

    // The vector gets its size in the initialiser list, before the body takes its address for
    // pBuffer.
    Image(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint16_t depth)
        : bytes(CalcImageSize(format, width, height)) {
        // The factor 37 is odd, so 256 neighbouring bytes all differ, and the i >> 8 term shifts
        // the pattern from one block of 256 to the next. Byte 0 is 3, byte 1 is 40 and byte 256 is
        // 14, so data displaced by a whole block does not compare equal.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8) * 11 + 3);
        frame.pBuffer = bytes.data();
        frame.bufferSize = static_cast<std::uint32_t>(bytes.size());
        frame.format = format;
        frame.width = width;
        frame.height = height;
        frame.size = frame.bufferSize;
        frame.bitDepth = depth;
    }
    // The index counts 16-bit samples, not bytes. Copying with memcpy keeps the byte order of the
    // machine and needs no aligned or type-punned access to the byte vector.
    void SetSample16(std::size_t i, std::uint16_t v) { std::memcpy(&bytes[2 * i], &v, 2); }
    std::uint16_t Sample16(std::size_t i) const {
        std::uint16_t v;
        std::memcpy(&v, &bytes[2 * i], 2);
        return v;
    }
};

// A file that cannot be opened gives an empty string, just as an empty file does, so a comparison
// with "" does not prove that the file exists.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ImageFiles : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_.File(name); }
    // Returns false when either Open or Write fails. The writer is closed before the return, so
    // that a reader opened next finds a finished file.
    bool WriteTiff(const char* name, const Orva_Frame& frame, bool msb) {
        CTiffWriter writer;
        if (!writer.Open(Path(name).c_str())) return false;
        const bool ok = writer.Write(frame, msb);
        writer.Close();
        return ok;
    }
    // The checks are EXPECT and not ASSERT, because ASSERT returns without a value and does not
    // compile in a function that returns a string. Close comes before the read, since text may sit
    // in a buffer until then.
    std::string WritePnm(const Orva_Frame& frame) {
        CPnmWriter writer;
        EXPECT_TRUE(writer.Open(Path("out.pnm").c_str()));
        EXPECT_TRUE(writer.Write(frame));
        EXPECT_TRUE(writer.Close());
        return Contents(Path("out.pnm"));
    }
    // GoogleTest builds a new fixture for each test, so file names can repeat between tests
    // without clashing.
    orva::testing::TempDir dir_;
};

// ---- TIFF -----------------------------------------------------------------------------------

TEST_F(ImageFiles, TwelveBitMonoAlignment) {
    Image image(cvfmtMono16, 3, 2, 12);
    // The samples run from 7 to 507, well inside 12 bits, so a shift by four bits still fits: 507
    // * 16 = 8112.
    for (std::size_t i = 0; i < 6; ++i) image.SetSample16(i, static_cast<std::uint16_t>(100 * i + 7));
    for (const bool msb : {true, false}) {
        SCOPED_TRACE(msb);
        ASSERT_TRUE(WriteTiff("a.tif", image.frame, msb));
        CTiffReader reader;
        ASSERT_TRUE(reader.Open(Path("a.tif").c_str()));
        // 3 x 2 samples of two bytes each make 12 bytes, which is exactly the room offered to the
        // reader.
        std::vector<std::uint8_t> out(12);
        Orva_Frame frame{};
        frame.pBuffer = out.data();
        frame.bufferSize = 12;
        ASSERT_TRUE(reader.Read(frame));
        EXPECT_EQ(frame.format, static_cast<std::uint32_t>(cvfmtMono16));
        // The depth of 12 does not survive the file: the reader reports the full 16 bits for both
        // alignments.
        EXPECT_EQ(frame.bitDepth, 16);
        for (std::size_t i = 0; i < 6; ++i) {
            std::uint16_t v;
            std::memcpy(&v, &out[2 * i], 2);
            // With msb set, a sample moves up by 16 - 12 = 4 bits, so 107 is read back as 1712.
            // Without it, 107 stays 107.
            EXPECT_EQ(v, msb ? image.Sample16(i) * 16 : image.Sample16(i));
        }
    }
}

// Checks the tags through libtiff itself and not through CTiffReader, so a mistake shared by the
// writer and the reader cannot hide. BGRX counts as three samples, because its pad byte is not
// stored.
TEST_F(ImageFiles, WrittenLayout) {
    struct Case {
        std::uint32_t format;
        std::uint16_t bits, samples, photometric;
    } cases[] = {
        {cvfmtMono8, 8, 1, PHOTOMETRIC_MINISBLACK},
        {cvfmtMono16, 16, 1, PHOTOMETRIC_MINISBLACK},
        {cvfmtRgb48, 16, 3, PHOTOMETRIC_RGB},
        {cvfmtBgrx32, 8, 3, PHOTOMETRIC_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Image image(c.format, 5, 3, c.bits);
        ASSERT_TRUE(WriteTiff("l.tif", image.frame, false));
        TIFF* tif = TIFFOpen(Path("l.tif").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // TIFFGetField leaves its target alone when a tag is absent. None of the expected values
        // is 0, so a missing tag fails the comparison.
        std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, planar = 0;
        std::uint32_t rows = 0;
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(compression, COMPRESSION_NONE);
        EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(rows, 1u);
        // One row per strip and a height of 3 give three strips.
        EXPECT_EQ(TIFFNumberOfStrips(tif), 3u);
        TIFFClose(tif);
    }
}

// The widths are all odd, so an 8-bit mono row of 1, 3 or 1393 bytes does not end on a four-byte
// boundary. Padding added to rows on either side would show up as shifted bytes.
TEST_F(ImageFiles, RoundTrips) {
    for (const std::uint32_t format : {cvfmtMono8, cvfmtMono16, cvfmtRgb48, cvfmtBgrx32}) {
        for (const std::uint32_t width : {1u, 3u, 1393u}) {
            for (const std::uint32_t height : {1u, 2u, 5u}) {
                SCOPED_TRACE(::testing::Message() << format << " " << width << "x" << height);
                // The depth equals the width of the sample's container, so the msb flag passed
                // below has nothing to shift and the bytes must come back unchanged.
                Image image(format, width, height, Is16BitFormat(format) ? 16 : 8);
                ASSERT_TRUE(WriteTiff("r.tif", image.frame, true));
                CTiffReader reader;
                ASSERT_TRUE(reader.Open(Path("r.tif").c_str()));
                std::uint32_t size = 0;
                ASSERT_TRUE(reader.GetImageSize(size));
                // The size reported is that of the image in memory. For BGRX this means four bytes
                // a pixel, although the file holds three.
                ASSERT_EQ(size, image.bytes.size());
                // The 0xEE fill makes untouched bytes visible, which the check of the pad byte
                // further down depends on.
                std::vector<std::uint8_t> out(size, 0xEE);
                Orva_Frame frame{};
                frame.pBuffer = out.data();
                frame.bufferSize = size;
                ASSERT_TRUE(reader.Read(frame));
                EXPECT_EQ(frame.format, format);
                EXPECT_EQ(frame.width, width);
                EXPECT_EQ(frame.height, height);
                EXPECT_EQ(frame.size, size);
                for (std::size_t i = 0; i < size; ++i) {
                    // The BGRX pad byte is left as the buffer held it.
                    const bool pad = format == cvfmtBgrx32 && i % 4 == 3;
                    ASSERT_EQ(out[i], pad ? 0xEE : image.bytes[i]) << "byte " << i;
                }
            }
        }
    }
}

TEST_F(ImageFiles, RgbReadsBackAsBgrxAndSavesTheSameSamples) {
    // An 8-bit RGB file written by libtiff itself: red, green, blue per pixel.
    const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    TIFF* tif = TIFFOpen(Path("rgb.tif").c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // libtiff takes a non-const pointer for the data to write, hence the cast.
    TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(rgb), sizeof rgb);
    TIFFClose(tif);

    CTiffReader reader;
    ASSERT_TRUE(reader.Open(Path("rgb.tif").c_str()));
    // The two pad bytes start with different marks, so the test sees that each one is kept in its
    // own place, and not merely that some constant is written there.
    std::uint8_t bgrx[8] = {0, 0, 0, 0xAA, 0, 0, 0, 0xBB};
    Orva_Frame frame{};
    frame.pBuffer = bgrx;
    frame.bufferSize = sizeof bgrx;
    ASSERT_TRUE(reader.Read(frame));
    EXPECT_EQ(frame.format, static_cast<std::uint32_t>(cvfmtBgrx32));
    const std::uint8_t expected[8] = {30, 20, 10, 0xAA, 60, 50, 40, 0xBB};
    EXPECT_EQ(std::memcmp(bgrx, expected, 8), 0);

    // The frame goes to the writer just as Read filled it in, which shows that the reader's record
    // is complete enough to be saved again.
    ASSERT_TRUE(WriteTiff("again.tif", frame, false));
    tif = TIFFOpen(Path("again.tif").c_str(), "r");
    std::uint8_t back[6] = {};
    // A size of -1 asks libtiff for the whole strip. Two pixels of three samples give 6 bytes, so
    // the pad bytes were dropped on the way out.
    ASSERT_EQ(TIFFReadEncodedStrip(tif, 0, back, -1), 6);
    TIFFClose(tif);
    EXPECT_EQ(std::memcmp(back, rgb, 6), 0);
}

// The defaults describe a plain 8-bit grey file, and a test case names just the fields that
// differ. Designated initialisers must follow the order of declaration, so moving a field here can
// break the case tables.
struct LibtiffFile {
    const char* name;
    std::uint16_t bits = 8, samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    // May exceed the height of the image, in which case the file has a single strip.
    std::uint32_t rowsPerStrip = 1;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool tiled = false;
    // When false, the SamplesPerPixel tag is left out of the file altogether, which is not the
    // same as writing a 1.
    bool samplesField = true;
};

// Writes a 7 x 5 image (samples counting up) with libtiff; returns its samples.
std::vector<std::uint8_t> WriteLibtiff(const std::string& path, const LibtiffFile& f) {
    const std::uint32_t width = 7, height = 5;
    // Bytes in one row: 16-bit RGB gives 7 * 3 * 16 / 8 = 42, so the whole image takes 210 bytes.
    const std::size_t row = std::size_t{width} * f.samples * f.bits / 8;
    std::vector<std::uint8_t> data(row * height);
    // The values go up by 5 a byte and wrap at 256: byte 50 is 251 and byte 51 is 0.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 5 + 1);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bits);
    if (f.samplesField) TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, f.planar);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, f.sampleFormat);
    // libtiff reads 2^bits entries through each of the three colour map pointers, so the table
    // must be that long. One table can serve red, green and blue.
    std::vector<std::uint16_t> colours(std::size_t{1} << f.bits, 0x8000);
    if (f.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tif, TIFFTAG_COLORMAP, colours.data(), colours.data(), colours.data());
    // Tile sides must be multiples of 16, and one 16 x 16 tile covers the 7 x 5 image. The tile
    // holds zeros and not data, so the samples returned describe the file's contents just for
    // strip files.
    if (f.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        std::vector<std::uint8_t> tile(TIFFTileSize(tif));
        TIFFWriteEncodedTile(tif, 0, tile.data(), static_cast<tmsize_t>(tile.size()));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
        // With two rows per strip the strips begin at rows 0, 2 and 4.
        for (std::uint32_t s = 0, y = 0; y < height; ++s, y += f.rowsPerStrip) {
            // The last strip holds just the rows that are left: 1 of 2 in the example above, or
            // all 5 when rowsPerStrip is 100.
            const std::uint32_t rows = std::min(f.rowsPerStrip, height - y);
            TIFFWriteEncodedStrip(tif, s, data.data() + row * y, static_cast<tmsize_t>(row * rows));
        }
    }
    TIFFClose(tif);
    return data;
}

// The reader must give the same bytes however the file is compressed or cut into strips, including
// a last strip with fewer rows than the others.
TEST_F(ImageFiles, ReadsCompressedFilesAndShortLastStrips) {
    const LibtiffFile files[] = {
        {.name = "lzw", .compression = COMPRESSION_LZW, .rowsPerStrip = 2},
        {.name = "deflate 16-bit rgb", .bits = 16, .samples = 3, .photometric = PHOTOMETRIC_RGB,
         .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 3},
        {.name = "packbits", .compression = COMPRESSION_PACKBITS, .rowsPerStrip = 4},
        {.name = "16-bit grey, short last strip", .bits = 16, .rowsPerStrip = 2},
        {.name = "one strip", .rowsPerStrip = 100},
        {.name = "no photometric field is fine", .rowsPerStrip = 2},
    };
    for (const LibtiffFile& f : files) {
        SCOPED_TRACE(f.name);
        const auto data = WriteLibtiff(Path("c.tif"), f);
        CTiffReader reader;
        ASSERT_TRUE(reader.Open(Path("c.tif").c_str()));
        std::uint32_t size = 0;
        ASSERT_TRUE(reader.GetImageSize(size));
        // This is the size after decompression, so it does not depend on the compression scheme.
        ASSERT_EQ(size, data.size());
        std::vector<std::uint8_t> out(size);
        Orva_Frame frame{};
        frame.pBuffer = out.data();
        frame.bufferSize = size;
        ASSERT_TRUE(reader.Read(frame));
        EXPECT_EQ(out, data);
    }
}

// A layout may be turned down by Open or later. Once Open has accepted the file, both GetImageSize
// and Read must fail and the buffer must stay as it was.
TEST_F(ImageFiles, RefusedLayouts) {
    const LibtiffFile files[] = {
        {.name = "tiled", .tiled = true},
        {.name = "planar", .samples = 3, .photometric = PHOTOMETRIC_RGB,
         .planar = PLANARCONFIG_SEPARATE},
        {.name = "min-is-white", .photometric = PHOTOMETRIC_MINISWHITE},
        {.name = "palette", .photometric = PHOTOMETRIC_PALETTE},
        {.name = "signed", .bits = 16, .sampleFormat = SAMPLEFORMAT_INT},
        {.name = "2 bits", .bits = 2},
        {.name = "4 samples", .samples = 4, .photometric = PHOTOMETRIC_SEPARATED},
    };
    for (const LibtiffFile& f : files) {
        SCOPED_TRACE(f.name);
        WriteLibtiff(Path("x.tif"), f);
        CTiffReader reader;
        if (!reader.Open(Path("x.tif").c_str())) continue;  // libtiff refused it already
        std::uint32_t size = 0;
        EXPECT_FALSE(reader.GetImageSize(size));
        // The images are far smaller than 4000 bytes, so a refusal cannot be blamed on lack of
        // room. The 96 bytes beyond the stated size would also reveal a write past the end.
        std::vector<std::uint8_t> out(4096, 0x77);
        Orva_Frame frame{};
        frame.pBuffer = out.data();
        frame.bufferSize = 4000;
        EXPECT_FALSE(reader.Read(frame));
        EXPECT_EQ(out, std::vector<std::uint8_t>(4096, 0x77));
    }
}

TEST_F(ImageFiles, MissingSamplesPerPixelReadsAsOneSample) {
    // Eight-bit grey at 7 x 5 gives 35 bytes. The test takes the buffer size from this data,
    // because GetImageSize gives no answer for such a file.
    const auto data = WriteLibtiff(Path("n.tif"), {.name = "no spp", .samplesField = false});
    CTiffReader reader;
    ASSERT_TRUE(reader.Open(Path("n.tif").c_str()));
    std::uint32_t size = 0;
    // The two calls differ on purpose here: GetImageSize refuses a file without the tag, while
    // Read below accepts it as one sample per pixel. Sharing one check between them would break
    // this test.
    EXPECT_FALSE(reader.GetImageSize(size));
    std::vector<std::uint8_t> out(data.size());
    Orva_Frame frame{};
    frame.pBuffer = out.data();
    frame.bufferSize = static_cast<std::uint32_t>(out.size());
    ASSERT_TRUE(reader.Read(frame));
    EXPECT_EQ(frame.format, static_cast<std::uint32_t>(cvfmtMono8));
    EXPECT_EQ(out, data);
}

TEST_F(ImageFiles, BufferOneByteShortFailsBeforeCopying) {
    Image image(cvfmtMono16, 4, 3, 16);
    ASSERT_TRUE(WriteTiff("s.tif", image.frame, false));
    CTiffReader reader;
    ASSERT_TRUE(reader.Open(Path("s.tif").c_str()));
    // 4 x 3 samples of two bytes need 24 bytes. The vector has them all while the record admits to
    // 23, so even a wrong copy would stay inside the vector and be noticed.
    std::vector<std::uint8_t> out(24, 0x55);
    Orva_Frame frame{};
    frame.pBuffer = out.data();
    frame.bufferSize = 23;
    EXPECT_FALSE(reader.Read(frame));
    EXPECT_EQ(out, std::vector<std::uint8_t>(24, 0x55));
    // A failed read leaves the record's format as it was, so a caller does not see a half-filled
    // description.
    EXPECT_EQ(frame.format, 0u);
}

TEST_F(ImageFiles, TruncatedAndOversizedFiles) {
    Image image(cvfmtMono16, 40, 30, 16);
    ASSERT_TRUE(WriteTiff("t.tif", image.frame, false));
    const std::string whole = Contents(Path("t.tif"));
    // Eight bytes are just the TIFF header. The image alone takes 40 * 30 * 2 = 2400 bytes, so the
    // other cuts lose part of the file too.
    for (const std::size_t keep : {std::size_t{8}, std::size_t{100}, whole.size() / 2}) {
        SCOPED_TRACE(keep);
        const std::string cut = whole.substr(0, keep);
        // The reader is declared after cut and so is destroyed before it, which keeps the bytes
        // alive for as long as the reader could use them.
        CTiffReader reader;
        // Refusing the cut file at once is as good a result as failing in Read, so the loop goes
        // on.
        if (!reader.OpenMemory(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()))
            continue;
        std::vector<std::uint8_t> out(image.bytes.size());
        Orva_Frame frame{};
        frame.pBuffer = out.data();
        frame.bufferSize = static_cast<std::uint32_t>(out.size());
        EXPECT_FALSE(reader.Read(frame));
    }
    // 100000 x 100000 RGB48: far past 256 MiB, refused before anything is allocated.
    TIFF* tif = TIFFOpen(Path("huge.tif").c_str(), "w");
    // 100000 * 100000 * 6 is 60000000000 bytes, which does not fit in 32 bits. Wrapped, it would
    // become 4165425152 and would pass as smaller than the buffer size claimed below.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100000u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    // One 6-byte strip is enough, because the refusal has to come from the dimensions in the tags,
    // before pixel data matters.
    std::uint8_t row[6] = {};
    TIFFWriteEncodedStrip(tif, 0, row, sizeof row);
    TIFFClose(tif);
    CTiffReader reader;
    ASSERT_TRUE(reader.Open(Path("huge.tif").c_str()));
    std::uint32_t size = 0;
    EXPECT_FALSE(reader.GetImageSize(size));
    std::uint8_t small[16];
    Orva_Frame frame{};
    frame.pBuffer = small;
    frame.bufferSize = 0xFFFFFFFFu;  // a record that claims room it does not have
    EXPECT_FALSE(reader.Read(frame));
}

TEST_F(ImageFiles, WriterRefusals) {
    // XRGB cannot be saved as TIFF, although the plain writer accepts it in PlainFiles.
    Image xrgb(cvfmtXrgb32, 2, 2, 8);
    EXPECT_FALSE(WriteTiff("no.tif", xrgb.frame, false));
    Image mono(cvfmtMono8, 4, 4, 8);
    // The image needs 4 * 4 = 16 bytes. The writer has to compare that with bufferSize before it
    // reads the pixels.
    mono.frame.bufferSize = 15;  // a record whose buffer cannot hold its image
    EXPECT_FALSE(WriteTiff("short.tif", mono.frame, false));
    CTiffWriter closed;
    EXPECT_FALSE(closed.Write(mono.frame, false));
    CPnmWriter pnm;
    EXPECT_FALSE(pnm.Write(mono.frame));
    // Closing a writer that was not opened counts as a failure, not as a harmless no-op.
    EXPECT_FALSE(pnm.Close());
}

TEST_F(ImageFiles, WritesToAFullDeviceFail) {
    Image image(cvfmtMono16, 64, 64, 16);
    CTiffWriter tiff;
    // Writes to /dev/full fail with "no space left". Open may fail already, since libtiff writes
    // the file header there.
    if (tiff.Open("/dev/full")) {
        EXPECT_FALSE(tiff.Write(image.frame, false));
    }
    CPnmWriter pnm;
    ASSERT_TRUE(pnm.Open("/dev/full"));
    const bool written = pnm.Write(image.frame);
    const bool closed = pnm.Close();
    // Buffered text can make Write succeed and bring the error up in Close. A caller must
    // therefore check both results, and the test demands that at least one of them is false.
    EXPECT_FALSE(written && closed);
}

// ---- Plain PGM/PPM --------------------------------------------------------------------------

TEST_F(ImageFiles, PlainFiles) {
    {
        Image grey(cvfmtMono8, 3, 2, 8);
        const std::uint8_t values[] = {0, 1, 2, 250, 254, 255};
        std::memcpy(grey.bytes.data(), values, 6);
        // All six values share one line although the image has two rows: line breaks in the output
        // do not follow the image's rows.
        EXPECT_EQ(WritePnm(grey.frame), "P2\n3 2\n255\n0 1 2 250 254 255 \n");
    }
    {
        Image grey(cvfmtMono16, 9, 1, 12);
        // Nine samples show the break after eight values. The maximum comes from the depth, 2^12 -
        // 1 = 4095, and grey samples above it, such as 5000, are written unchanged.
        for (std::size_t i = 0; i < 9; ++i) grey.SetSample16(i, static_cast<std::uint16_t>(i * 1000));
        EXPECT_EQ(WritePnm(grey.frame),
                  "P2\n9 1\n4095\n0 1000 2000 3000 4000 5000 6000 7000\n8000 \n");
    }
    {
        Image rgb(cvfmtRgb48, 2, 1, 12);
        // Colour samples above the maximum come out as 0, unlike the grey ones: 5000 and 4096
        // become 0, while 4095 itself is kept.
        const std::uint16_t samples[] = {1, 5000, 4095, 4096, 0, 7};
        for (std::size_t i = 0; i < 6; ++i) rgb.SetSample16(i, samples[i]);
        EXPECT_EQ(WritePnm(rgb.frame), "P3\n2 1\n4095\n1 0 4095 0 0 7 \n");
    }
    {
        // Colour lines break after four pixels, that is twelve values, so the fifth pixel starts a
        // new line. The samples are written as red, green, blue and the pad byte is skipped.
        Image bgrx(cvfmtBgrx32, 5, 1, 8);
        for (std::size_t p = 0; p < 5; ++p) {
            bgrx.bytes[4 * p] = static_cast<std::uint8_t>(p);           // blue
            bgrx.bytes[4 * p + 1] = static_cast<std::uint8_t>(10 + p);  // green
            bgrx.bytes[4 * p + 2] = static_cast<std::uint8_t>(20 + p);  // red
        }
        EXPECT_EQ(WritePnm(bgrx.frame),
                  "P3\n5 1\n255\n20 10 0 21 11 1 22 12 2 23 13 3\n24 14 4 \n");
    }
    {
        Image xrgb(cvfmtXrgb32, 1, 1, 8);
        // The pad byte comes first in this format, so 99 is dropped and the other three are
        // written in the order in which they are stored.
        const std::uint8_t pixel[] = {99, 1, 2, 3};
        std::memcpy(xrgb.bytes.data(), pixel, 4);
        EXPECT_EQ(WritePnm(xrgb.frame), "P3\n1 1\n255\n1 2 3 \n");
    }
    Image other(cvfmtBayer8, 2, 2, 8);
    CPnmWriter writer;
    ASSERT_TRUE(writer.Open(Path("refused.pnm").c_str()));
    EXPECT_FALSE(writer.Write(other.frame));
    EXPECT_TRUE(writer.Close());
    // The format is refused before the header is written, so the file stays empty, and Close still
    // succeeds.
    EXPECT_EQ(Contents(Path("refused.pnm")), "");
}

}  // namespace
}  // namespace orva::capture
