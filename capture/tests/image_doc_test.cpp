// Image documents holding still images: auto levels, listeners, loading and
// saving files of each kind, and the records a document refuses.
#include "capture/display/image_doc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "capture/display/bayer_demosaic.h"
#include "capture/display/image_format.h"
#include "capture/display/tests/memory_source.h"
#include "capture/frames/image_files.h"
#include "common/testing/temp_dir.h"

namespace orva::capture::testing {
namespace {

// A frame of the test's own handed to a new document.
class DocTest : public ::testing::Test {
protected:
    // Calls value with column, row and sample index for what each sample holds. The ASSERT leaves
    // only this helper, so a test goes on after a refused frame with the failure recorded.
    template <typename Value>
    void Give(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint16_t depth,
              Value value, const FrameHeader& header = {}) {
        source_.Fill(format, width, height, depth, value);
        ASSERT_TRUE(doc_->SetFrameFromBuffer(&source_.frame, header));
    }
    // Fetches the parameters afresh on each call, so a test can change one field of the copy and
    // hand the whole set back through SetPipelineParams.
    DisplayParams Params() {
        DisplayParams p;
        doc_->GetPipelineParams(&p);
        return p;
    }
    // Reads a TIFF file back: its frame and pixels.
    Orva_Frame ReadBack(const std::string& path, std::vector<std::uint8_t>& pixels) {
        // The size is asked for first because the caller's vector must be large enough before Read
        // fills it.
        CTiffReader reader;
        std::uint32_t size = 0;
        EXPECT_TRUE(reader.Open(path.c_str()));
        EXPECT_TRUE(reader.GetImageSize(size));
        pixels.assign(size, 0);
        Orva_Frame f{};
        // The returned frame points into the caller's vector, so it is valid only while that
        // vector lives and is not resized.
        f.pBuffer = pixels.data();
        f.bufferSize = size;
        EXPECT_TRUE(reader.Read(f));
        return f;
    }

    orva::testing::TempDir dir_;
    MemorySource source_;
    // Declared last and so destroyed first, ahead of the source that filled it and the directory
    // its files are in.
    std::shared_ptr<CImageDoc> doc_ = CImageDoc::Create();
};

TEST_F(DocTest, AutoLevelsSpansTheHistogram) {
    // The ramp runs from 10 at column 0 to 10 + 63 x 190 / 63 = 200 at column 63. Levels count in
    // 256ths of an 8-bit step, so black is 10 x 256 = 2560 and white 200 x 256 = 51200.
    Give(cvfmtMono8, 64, 4, 8, [](auto x, auto, auto) { return 10 + x * 190 / 63; });
    doc_->AutoLevels();
    for (const LevelChannel& ch : Params().levels.channel) {
        EXPECT_EQ(ch.black, 2560);
        EXPECT_EQ(ch.white, 51200);
    }
}

// A 12-bit bin is the mean of 16 counts: groups of fewer than 16 samples
// reduce to 0, and a histogram of only such groups has no counts at all.
TEST_F(DocTest, AutoLevelsIgnoresSparseTwelveBitGroupsAndKeepsTheLevelsWithoutCounts) {
    // 56 samples of 160 fall in bin 160 / 16 = 10 and reduce to 56 / 16 = 3 counts. The 8 samples
    // of 4000 reduce to 0, so bin 10 is the only one left and becomes both black and white.
    Give(cvfmtMono16, 64, 1, 12, [](auto x, auto, auto) { return x < 56 ? 160 : 4000; });
    doc_->AutoLevels();
    EXPECT_EQ(Params().levels.channel[1].black, 10 * 256);
    EXPECT_EQ(Params().levels.channel[1].white, 10 * 256);

    auto sparse = CImageDoc::Create();
    // Eight samples of four values, two of each: every group is far below 16, so no bin keeps a
    // count.
    source_.Fill(cvfmtMono16, 4, 2, 12, [](auto x, auto, auto) { return x * 1000; });
    ASSERT_TRUE(sparse->SetFrameFromBuffer(&source_.frame, {}));
    DisplayParams before;
    sparse->GetPipelineParams(&before);
    sparse->AutoLevels();
    DisplayParams after;
    sparse->GetPipelineParams(&after);
    // With no counts there is no darkest or brightest bin to take, so the levels must stay as they
    // were.
    EXPECT_EQ(after.levels, before.levels);
    sparse->Close();
}

TEST_F(DocTest, WithoutAFrameAutoLevelsChangesNothingAndSavesCreateNoFile) {
    const DisplayParams before = Params();
    doc_->AutoLevels();
    EXPECT_EQ(Params(), before);
    const std::string tiff = dir_.File("none.tif"), plain = dir_.File("none.pgm");
    EXPECT_FALSE(doc_->SaveTiff(tiff.c_str(), SaveKind::kRaw, false));
    EXPECT_FALSE(doc_->SavePlain(plain.c_str(), SaveKind::kAsDisplayed));
    // The fail paths must not leave an empty file behind, so both paths are looked up after the
    // refused saves.
    EXPECT_FALSE(std::filesystem::exists(tiff));
    EXPECT_FALSE(std::filesystem::exists(plain));
}

TEST_F(DocTest, RecordsLargerThanTheirBufferAreRefused) {
    source_.Fill(cvfmtMono8, 8, 8, 8, [](auto, auto, auto) { return 1; });
    // Claims one byte more than the buffer holds; accepting it would let later readers run past
    // the end.
    Orva_Frame lying = source_.frame;
    lying.size = lying.bufferSize + 1;
    EXPECT_FALSE(doc_->SetFrameFromBuffer(&lying, {}));
    Orva_Frame empty = source_.frame;
    empty.pBuffer = nullptr;
    EXPECT_FALSE(doc_->SetFrameFromBuffer(&empty, {}));
    // Neither refused record may have become the document's frame, so there is still no snapshot
    // to give.
    Orva_Frame out{};
    EXPECT_FALSE(doc_->GetSnapshotFrame(&out));
}

TEST_F(DocTest, AListenerAddedTwiceIsRemovedWholeAndHearsOfParameterChanges) {
    struct Listener : CDocListener {
        int refreshed = 0;
        void OnImageRefreshed(CImageDoc&) override { ++refreshed; }
        void OnHistogramUpdated(CImageDoc&, CHistogramCalc*) override {}
    } listener;
    // The frame goes in before the listener is added, so that only the parameter changes below can
    // count.
    Give(cvfmtMono8, 8, 8, 8, [](auto x, auto, auto) { return x; });
    doc_->AddImageListener(&listener);
    doc_->AddImageListener(&listener);
    DisplayParams p = Params();
    p.levels.channel[1].gamma = 500;
    doc_->SetPipelineParams(&p);
    // Two registrations mean two calls for the one change.
    EXPECT_EQ(listener.refreshed, 2);
    doc_->RemoveImageListener(&listener);
    // One removal must have dropped both registrations: had one been left, this call would raise
    // the count to 3.
    doc_->SetPipelineParams(&p);
    EXPECT_EQ(listener.refreshed, 2);
    // A refresh without a parameter change tells nobody.
    doc_->AddImageListener(&listener);
    doc_->Update();
    EXPECT_EQ(listener.refreshed, 2);
    // The listener is a local while the document belongs to the fixture and outlives it, so it
    // must be taken off before the test returns.
    doc_->RemoveImageListener(&listener);
}

TEST_F(DocTest, LoadingASixteenBitRgbTiffGivesRgb48) {
    MemorySource rgb;
    // Samples reach 5 x 1000 + 3 x 100 + 2 = 5302, beyond what 8 bits hold, and differ by column,
    // row and colour.
    rgb.Fill(cvfmtRgb48, 6, 4, 16, [](auto x, auto y, auto s) { return x * 1000 + y * 100 + s; });
    const std::string path = dir_.File("rgb.tif");
    {
        // The inner block destroys the writer before LoadFile opens the same path.
        CTiffWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.Write(rgb.frame, false));
    }
    ASSERT_TRUE(doc_->LoadFile(path.c_str()));
    EXPECT_TRUE(doc_->IsColour());
    EXPECT_FALSE(doc_->IsBayer());
    EXPECT_FALSE(doc_->IsLive());
    Orva_Frame out{};
    ASSERT_TRUE(doc_->GetSnapshotFrame(&out));
    EXPECT_EQ(out.format, static_cast<std::uint32_t>(cvfmtRgb48));
    EXPECT_EQ(out.width, 6u);
    // Gives back the frame that GetSnapshotFrame handed out; out is not used after this.
    doc_->ReleaseSnapshotFrame();
    EXPECT_FALSE(doc_->LoadFile(dir_.File("missing.tif").c_str()));
}

TEST_F(DocTest, RawSavesKeepTheTwelveBitSamples) {
    // Values run up to 9 x 409 + 5 x 7 = 3716, so they use most of the 12-bit range and would show
    // any loss of low bits.
    Give(cvfmtMono16, 10, 6, 12, [](auto x, auto y, auto) { return (x * 409 + y * 7) % 4096; });
    DisplayParams p = Params();
    p.levels.channel[1].gamma = 2200;  // the view's levels do not reach a raw save
    p.reduce.percent = 50;
    doc_->SetPipelineParams(&p);
    const std::string path = dir_.File("raw.tif");
    ASSERT_TRUE(doc_->SaveTiff(path.c_str(), SaveKind::kRaw, false));
    std::vector<std::uint8_t> pixels;
    const Orva_Frame f = ReadBack(path, pixels);
    ASSERT_EQ(f.format, static_cast<std::uint32_t>(cvfmtMono16));
    // Still the full 10 columns: the 50 per cent reduction belongs to the view and must not shrink
    // a raw save.
    ASSERT_EQ(f.width, 10u);
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) ASSERT_EQ(SampleOf(f, x, y), source_.At(x, y));
}

TEST_F(DocTest, AdjustedColourSavesApplyTheRatioFactorAndColourScales) {
    // A Vantrel mosaic (pattern 0) of one value per colour: red 1000, green
    // 2000, blue 500, ratio factor 2 and its colour scales in the header.
    FrameHeader header;
    // The scales are in thousandths, so 1160 means 1.16 and 1000 leaves green as it is.
    header.ratioFactor = 2;
    header.redScale = 1160;
    header.greenScale = 1000;
    header.blueScale = 1880;
    header.demosaic = kDemosaicFast;
    // Sites whose column and row differ in parity are green, those with both odd are blue and
    // those with both even are red. As each colour is flat, interpolating between neighbours gives
    // the same value back, which leaves the scales as the only change to the samples.
    Give(cvfmtBayer16, 16, 4, 12,
         [](auto x, auto y, auto) { return (x & 1) != (y & 1) ? 2000 : (x & 1) ? 500 : 1000; },
         header);
    DisplayParams p = Params();
    p.demosaic.algorithm = kDemosaicFast;
    doc_->SetPipelineParams(&p);
    const std::string path = dir_.File("adjusted.tif");
    ASSERT_TRUE(doc_->SaveTiff(path.c_str(), SaveKind::kAdjustedColour, false));
    std::vector<std::uint8_t> pixels;
    const Orva_Frame f = ReadBack(path, pixels);
    ASSERT_EQ(f.format, static_cast<std::uint32_t>(cvfmtRgb48));
    // The ratio factor of 2 halves the 16 columns.
    EXPECT_EQ(f.width, 8u);
    EXPECT_EQ(SampleOf(f, 3, 2, 0), 1160u);  // trunc(1000 x 1.16 + 0.5)
    EXPECT_EQ(SampleOf(f, 3, 2, 1), 2000u);
    EXPECT_EQ(SampleOf(f, 3, 2, 2), 940u);   // trunc(500 x 1.88 + 0.5)
}

TEST_F(DocTest, AsDisplayedSavesWriteTheRotatedPixels) {
    // Each pixel has its own value, the largest being 6 x 30 + 4 = 184, so a pixel in the wrong
    // place cannot pass unnoticed and nothing overflows 8 bits.
    Give(cvfmtMono8, 7, 5, 8, [](auto x, auto y, auto) { return x * 30 + y; });
    DisplayParams p = Params();
    p.levels.rotate180 = 1;
    doc_->SetPipelineParams(&p);
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "TIFF");
        const std::string path = dir_.File(plain ? "shown.pgm" : "shown.tif");
        if (plain) {
            ASSERT_TRUE(doc_->SavePlain(path.c_str(), SaveKind::kAsDisplayed));
            // ReadBack understands TIFF only, so for the plain file the test stops at its
            // existence.
            EXPECT_TRUE(std::filesystem::exists(path));
            continue;
        }
        ASSERT_TRUE(doc_->SaveTiff(path.c_str(), SaveKind::kAsDisplayed, false));
        std::vector<std::uint8_t> pixels;
        const Orva_Frame f = ReadBack(path, pixels);
        // A half turn reverses both axes of the 7 x 5 image: pixel (0, 0) must hold source pixel
        // (6, 4), which is 184.
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x)
                ASSERT_EQ(SampleOf(f, x, y), source_.At(6 - x, 4 - y));
    }
}

TEST_F(DocTest, StillDocumentsMeasureTheirOwnHistogram) {
    Give(cvfmtMono8, 16, 16, 8, [](auto, auto, auto) { return 42; });
    CHistogramCalc* h = doc_->GetHistogram();
    ASSERT_NE(h, nullptr);
    // All 16 x 16 = 256 samples have the value 42, so that one bin holds them all.
    EXPECT_EQ(h->Channel(1)[42], 256u);
    DisplayParams defaults;
    doc_->GetDisplayDefaults(&defaults);
    EXPECT_EQ(defaults, DisplayParams{});
}

}  // namespace
}  // namespace orva::capture::testing
