// The colour calls through the API on a simulated Bayer camera (the SabrelB
// preset alone on the bus): the per-open record's filters, the
// post-processing words of the settings, single-frame post-processing against
// a slow reference, the Bayer converters, and the region calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "childdriver/api/api_state.h"
#include "childdriver/api/frame_fill.h"
#include "childdriver/api/post_processing.h"
#include "childdriver/api/refcon.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/tests/fireapi_test_bus.h"
#include "childdriver/orva_api.h"
#include "platform/debug_output/debug_output.h"
#include "platform/registry/registry.h"
#include "platform/sys/known_folders.h"
#include "sim/orvacam/model_presets.h"

namespace CV::testing {
namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr std::size_t kGuard = 64;

// A frame record over a buffer of its own, with a guard of canary bytes
// behind bufferSize.
struct FrameBuffer {
    explicit FrameBuffer(uint32_t bufferSize, uint8_t fill = 0xEE)
        : bytes(bufferSize + kGuard, kCanary) {
        std::fill(bytes.begin(), bytes.begin() + bufferSize, fill);
        frame.pBuffer = bytes.data();
        frame.bufferSize = bufferSize;
    }
    std::vector<uint8_t> Written() const { return {bytes.begin(), bytes.begin() + frame.size}; }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + frame.bufferSize, bytes.end(),
                           [](uint8_t b) { return b == kCanary; });
    }
    std::vector<uint8_t> bytes;
    Orva_Frame frame{};
};

// ---- The slow reference ----------------------------------------------------

const char* PhaseLetters(uint32_t bayerPattern) {
    static const char* const kLetters[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
    return kLetters[bayerPattern];
}

// Per-format packing: sample width, planar, and the letters of one pixel
// (X is the 255 filler).
struct Packing {
    uint32_t format;
    bool wide;
    bool planar;
    const char* letters;
};
constexpr Packing kPackings[] = {
    {cvfmtRgbPlane8, false, true, "RGB"},  {cvfmtRgbPlane16, true, true, "RGB"},
    {cvfmtBgr24, false, false, "BGR"},     {cvfmtXrgb32, false, false, "XRGB"},
    {cvfmtRgb48, true, false, "RGB"},      {cvfmtBgrx32, false, false, "BGRX"},
    {cvfmtRgb24, false, false, "RGB"},
};

// Mosaic sample at (x, y), different in every position and colour.
uint32_t MosaicSample(uint32_t x, uint32_t y, bool wide) {
    const uint32_t v = (x * 7 + y * 13 + (x & 1) * 50 + (y & 1) * 90) % 256;
    return wide ? v * 16 + (x % 16) : v;
}

// The nearest-neighbour demosaic (each quarter sample spread over its 2 x 2
// block, the greens merged by halves), then the white-balance scales
// (products truncated and limited to the sample range, the top level kept),
// packed.
std::vector<uint32_t> Reference(uint32_t w, uint32_t h, uint32_t bayerPattern, const Packing& p,
                                const double scales[3]) {
    const char* letters = PhaseLetters(bayerPattern);
    const uint32_t limit = p.wide ? 65535 : 255;
    std::vector<uint32_t> planes[3];
    for (auto& plane : planes) plane.assign(std::size_t{w} * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t rgb[3] = {0, 0, 0};
            const uint32_t bx = x & ~1u, by = y & ~1u;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t v = MosaicSample(bx + (k & 1), by + (k >> 1), p.wide);
                switch (letters[k]) {
                    case 'R': rgb[0] = v; break;
                    case 'B': rgb[2] = v; break;
                    default: rgb[1] += v >> 1; break;
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The lookup leaves the top level as it is (a saturated
                // sample stays saturated).
                const double scaled = rgb[c] == limit ? limit : rgb[c] * scales[c];
                planes[c][std::size_t{y} * w + x] = std::min<uint32_t>(static_cast<uint32_t>(scaled), limit);
            }
        }
    }
    std::vector<uint32_t> out;
    if (p.planar) {
        for (const auto& plane : planes) out.insert(out.end(), plane.begin(), plane.end());
        return out;
    }
    for (std::size_t i = 0; i < planes[0].size(); ++i) {
        for (const char* c = p.letters; *c != '\0'; ++c) {
            out.push_back(*c == 'R' ? planes[0][i] : *c == 'G' ? planes[1][i] : *c == 'B' ? planes[2][i] : 255);
        }
    }
    return out;
}

std::vector<uint32_t> Samples(const std::vector<uint8_t>& bytes, bool wide) {
    if (!wide) return {bytes.begin(), bytes.end()};
    std::vector<uint32_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        uint16_t v;
        std::memcpy(&v, &bytes[2 * i], 2);
        samples[i] = v;
    }
    return samples;
}

// ---- Fixture ---------------------------------------------------------------

class ApiColour : public hal::testing::FireApiBusTest {
protected:
    void SetUp() override {
        FireApiBusTest::SetUp();
        CvCamera::SetEnumerator(nullptr);
        orva::reg::Key key;
        ASSERT_EQ(orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
                  orva::reg::Status::Ok);
        key.SetDword("outputEnabled", 1);
        for (const orva::sim::fw1394::NodeNumber n : {0, 3}) bus0->Detach(n);
        for (const orva::sim::fw1394::NodeNumber n : {2, 5}) bus1->Detach(n);
        const auto* preset = orva::sim::orvacam::FindModelPreset(Preset());
        ASSERT_NE(preset, nullptr);
        sim = orva::sim::orvacam::AttachCamera(*bus1, 10, *preset);
        ASSERT_NE(sim, nullptr);
        ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
        Orva_CamListItem items[10];
        uint32_t count = 10;
        ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(Orva_OpenCamera(0, &handle), cverrSuccess);
        shared = CameraOf(handle);
        camera = dynamic_cast<CorvantaFWCamera*>(shared.get());
        ASSERT_NE(camera, nullptr);
        refCon = RefConOf(*camera);
        ASSERT_NE(refCon, nullptr);
        ASSERT_EQ(Orva_ReadDefaultSettings(handle, &settings), cverrSuccess);
    }
    void TearDown() override { Orva_ReleaseDriver(); }

    // The simulated camera the fixture opens.
    virtual const char* Preset() const { return "SabrelB"; }

    bool Logged(const std::string& text) const {
        for (const auto& m : capture.Messages()) {
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Sends settings with the post-processing words given.
    void SendPostProcessing(uint32_t red, uint32_t green, uint32_t blue, uint32_t algorithm, uint32_t format) {
        settings.data[cvprmPostProcessGainRed] = red;
        settings.data[cvprmPostProcessGainGreen] = green;
        settings.data[cvprmPostProcessGainBlue] = blue;
        settings.data[cvprmPostProcessBayerAlgorithm] = algorithm;
        settings.data[cvprmPostProcessImageFormat] = format;
        ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);
    }

    // A Bayer frame of this camera as the frame fill would describe it.
    FrameBuffer BayerFrame(uint32_t w, uint32_t h, bool wide, uint32_t bayerPattern) const {
        FrameBuffer f(w * h * (wide ? 2 : 1));
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t v = MosaicSample(x, y, wide);
                if (wide) {
                    const uint16_t s = static_cast<uint16_t>(v);
                    std::memcpy(&f.bytes[2 * (std::size_t{y} * w + x)], &s, 2);
                } else {
                    f.bytes[std::size_t{y} * w + x] = static_cast<uint8_t>(v);
                }
            }
        }
        f.frame.format = wide ? cvfmtBayer16 : cvfmtBayer8;
        f.frame.width = w;
        f.frame.height = h;
        f.frame.size = f.frame.bufferSize;
        f.frame.bitDepth = wide ? 12 : 8;
        f.frame.frameNumber = 7;
        f.frame.bayerPattern = bayerPattern;
        f.frame.cameraHandle = handle;
        f.frame.binningMode = 1;
        f.frame.colourPattern = 5 + bayerPattern;
        f.frame.driverIndex = 1;
        return f;
    }

    // Runs call on its own thread while the bus is stepped, so that the
    // camera's single grabs get their frames.
    template <class Call>
    auto WithStreamingBus(Call call) {
        auto result = std::async(std::launch::async, call);
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            bus1->StepCycles(8);
        }
        return result.get();
    }

    orva::sys::ScopedKnownFolder folder{dir.path().string()};
    orva::dbgout::ScopedCapture capture;
    std::shared_ptr<orva::sim::orvacam::Camera> sim;
    Orva_Handle handle = 0;
    std::shared_ptr<CvCamera> shared;
    CorvantaFWCamera* camera = nullptr;
    Orva_RefCon* refCon = nullptr;
    Orva_Settings settings{};
};

TEST_F(ApiColour, OpenBuildsThePostProcessingAndCloseTakesTheFilterWheelOut) {
    // The camera's Bayer pipeline, built at listing: ratio correction, Bayer.
    ASSERT_NE(camera->GetBayerPipeline(), nullptr);
    EXPECT_EQ(camera->GetBayerPipeline()->GetFilterCount(), 2u);
    EXPECT_EQ(camera->GetBayerPipeline()->GetWidth(), camera->GetCCDWidth());
    EXPECT_EQ(refCon->bayer, camera->GetBayerFilter());
    EXPECT_EQ(refCon->ratioCorrection, camera->GetVantrelRatioCorrectionFilter());
    EXPECT_EQ(refCon->bayer->GetAlgorithm(), CvBayerInterpolation::kAlgorithmLinear);
    // The record's own pipeline of three, at the sensor size.
    EXPECT_EQ(refCon->postProcessing->GetFilterCount(), 3u);
    EXPECT_EQ(refCon->postProcessing->GetWidth(), camera->GetCCDWidth());
    EXPECT_EQ(refCon->postProcessing->GetHeight(), camera->GetCCDHeight());
    EXPECT_EQ(refCon->filterWheel->GetOutputFormat(), uint32_t{cvfmtRgbPlane8});
    EXPECT_EQ(refCon->whiteBalance->GetRedScale(), CvAutoWhiteBalance::kDefaultRedScale);
    EXPECT_FALSE(refCon->autoExposure->GetCalculateValuesOnAllFrames());
    EXPECT_FALSE(refCon->doPostProcessing);
    // The filter wheel sits in the camera's own pipeline while it is open.
    EXPECT_EQ(camera->GetImagePipeline().GetFilterCount(), 1u);

    ASSERT_EQ(Orva_CloseCamera(handle), cverrSuccess);
    EXPECT_EQ(camera->GetImagePipeline().GetFilterCount(), 0u);
    EXPECT_EQ(RefConOf(*camera), nullptr);
    // A second open builds a new record with a filter wheel of its own.
    ASSERT_EQ(Orva_OpenCamera(0, &handle), cverrSuccess);
    EXPECT_EQ(camera->GetImagePipeline().GetFilterCount(), 1u);
    EXPECT_EQ(camera->GetBayerPipeline()->GetFilterCount(), 2u);
}

TEST_F(ApiColour, PostProcessingWordsRoundTripThroughSendAndRead) {
    struct Case {
        uint32_t words[5];    // 28 to 32 sent
        uint32_t readBack[5];
    };
    const Case cases[] = {
        {{1160, 1000, 1880, 4, cvfmtRgb24}, {1160, 1000, 1880, 4, cvfmtRgb24}},
        {{1500, 900, 500, 1, cvfmtBgrx32}, {1500, 900, 500, 1, cvfmtBgrx32}},
        {{10, 100000, 2345, 2, cvfmtRgb48}, {10, 100000, 2345, 2, cvfmtRgb48}},
        // Words whose float quotient lies just below them.
        {{251, 1009, 502, 1, cvfmtBgr24}, {251, 1009, 502, 1, cvfmtBgr24}},
        // 3 selects the cubic algorithm, read back as 4.
        {{1000, 1000, 1000, 3, cvfmtXrgb32}, {1000, 1000, 1000, 4, cvfmtXrgb32}},
        // An algorithm word that names none keeps the algorithm.
        {{1000, 1000, 1000, 0, cvfmtRgbPlane8}, {1000, 1000, 1000, 4, cvfmtRgbPlane8}},
        {{1000, 1000, 1000, 9, cvfmtMono8}, {1000, 1000, 1000, 4, cvfmtMono8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        settings.data[cvprmDoPostProcessing] = c.words[0] % 2;
        SendPostProcessing(c.words[0], c.words[1], c.words[2], c.words[3], c.words[4]);
        EXPECT_EQ(refCon->doPostProcessing, c.words[0] % 2 == 1);
        EXPECT_EQ(refCon->whiteBalance->GetRedScale(), static_cast<float>(c.words[0]) / 1000.0f);
        EXPECT_EQ(refCon->bayer->GetOutputFormat(), c.words[4]);
        Orva_Settings read{};
        ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
        EXPECT_EQ(read.data[cvprmDoPostProcessing], c.words[0] % 2);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(read.data[cvprmPostProcessGainRed + i], c.readBack[i]) << i;
    }
}

TEST_F(ApiColour, BayerFramesPostProcessToEveryColourFormatAsTheSlowReference) {
    // Nearest neighbour and exact scales, so that the reference is simple.
    const double scales[3] = {1.5, 1.0, 0.5};
    constexpr uint32_t kW = 24, kH = 16;
    for (const Packing& p : kPackings) {
        for (uint32_t pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE("format " + std::to_string(p.format) + ", pattern " + std::to_string(pattern));
            SendPostProcessing(1500, 1000, 500, 2, p.format);
            FrameBuffer in = BayerFrame(kW, kH, p.wide, pattern);
            const uint32_t size = Orva_CalcImageSize(p.format, kW, kH);
            FrameBuffer out(size);
            out.frame.frameNumber = 99;
            ASSERT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &in.frame, &out.frame), cverrSuccess);
            EXPECT_EQ(out.frame.format, p.format);
            EXPECT_EQ(out.frame.width, kW);
            EXPECT_EQ(out.frame.height, kH);
            EXPECT_EQ(out.frame.size, size);
            EXPECT_EQ(out.frame.bitDepth, in.frame.bitDepth);
            EXPECT_EQ(out.frame.frameNumber, 99);  // fields the processing does not set keep their values
            EXPECT_EQ(Samples(out.Written(), p.wide), Reference(kW, kH, pattern, p, scales));
            EXPECT_TRUE(out.GuardIntact());
        }
    }
}

TEST_F(ApiColour, SingleFramePostProcessingRefusesWhatItCannotDo) {
    SendPostProcessing(1000, 1000, 1000, 2, cvfmtRgb24);
    constexpr uint32_t kW = 8, kH = 4;
    const uint32_t size = kW * kH * 3;
    struct Case {
        const char* what;
        uint32_t algorithmWord;
        uint32_t outCapacity;
        void (*spoil)(Orva_Frame& in);
        Orva_Err expected;
    };
    const Case cases[] = {
        {"algorithm word 0", 0, size, [](Orva_Frame&) {}, cverrInvalidParameterValue},
        {"algorithm word above 4", 5, size, [](Orva_Frame&) {}, cverrInvalidParameterValue},
        {"output buffer one byte short", 2, size - 1, [](Orva_Frame&) {}, cverrBufferTooSmall},
        {"no output buffer", 2, 0, [](Orva_Frame&) {}, cverrBufferTooSmall},
        {"input names no camera", 2, size, [](Orva_Frame& f) { f.cameraHandle = 0; }, cverrInvalidParameterValue},
        {"input shorter than its frame", 2, size, [](Orva_Frame& f) { f.size -= 1; }, cverrInvalidParameterValue},
        {"input without pixels", 2, size, [](Orva_Frame& f) { f.pBuffer = nullptr; }, cverrInvalidParameterValue},
        {"odd width", 2, size, [](Orva_Frame& f) { f.width = 7; f.size = 28; }, cverrInvalidParameterValue},
        {"Bayer pattern beyond 3", 2, size, [](Orva_Frame& f) { f.bayerPattern = 4; }, cverrInvalidParameterValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.data[cvprmPostProcessBayerAlgorithm] = c.algorithmWord;
        FrameBuffer in = BayerFrame(kW, kH, false, 0);
        c.spoil(in.frame);
        FrameBuffer out(c.outCapacity, 0x11);
        if (c.outCapacity == 0) out.frame.pBuffer = nullptr;
        const Orva_Frame before = out.frame;
        EXPECT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &in.frame, &out.frame), c.expected);
        EXPECT_EQ(0, std::memcmp(&before, &out.frame, sizeof before));
        EXPECT_TRUE(out.GuardIntact());
    }
    // A frame of more pixels than the sensor the filters were made for.
    const uint32_t w = camera->GetCCDWidth(), h = camera->GetCCDHeight() + 2;
    FrameBuffer big = BayerFrame(w, h, false, 0);
    FrameBuffer out(w * h * 3);
    settings.data[cvprmPostProcessBayerAlgorithm] = 2;
    EXPECT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &big.frame, &out.frame), cverrInvalidParameterValue);
}

TEST_F(ApiColour, RawAndMonochromeFramesAreCopiedWhateverTheAlgorithmWord) {
    settings.data[cvprmPostProcessBayerAlgorithm] = 0;
    for (const uint32_t format : {cvfmtRaw8, cvfmtRaw16, cvfmtMono8, cvfmtMono16}) {
        SCOPED_TRACE(format);
        FrameBuffer in = BayerFrame(8, 4, format == cvfmtRaw16 || format == cvfmtMono16, 2);
        in.frame.format = format;
        in.frame.errorCode = 26;
        in.frame.timeStamp = 1234;
        FrameBuffer out(in.frame.size);
        ASSERT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &in.frame, &out.frame), cverrSuccess);
        EXPECT_EQ(out.Written(), std::vector<uint8_t>(in.bytes.begin(), in.bytes.begin() + in.frame.size));
        for (auto field : {&Orva_Frame::format, &Orva_Frame::width, &Orva_Frame::height, &Orva_Frame::size,
                           &Orva_Frame::bayerPattern, &Orva_Frame::errorCode, &Orva_Frame::timeStamp}) {
            EXPECT_EQ(out.frame.*field, in.frame.*field);
        }
        EXPECT_EQ(out.frame.bitDepth, in.frame.bitDepth);
        EXPECT_EQ(out.frame.frameNumber, in.frame.frameNumber);
        EXPECT_EQ(out.frame.cameraHandle, 0u);  // not one of the copied fields

        FrameBuffer small(in.frame.size - 1);
        EXPECT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &in.frame, &small.frame), cverrBufferTooSmall);
        EXPECT_TRUE(small.GuardIntact());
        EXPECT_EQ(small.frame.size, 0u);
    }
}

TEST_F(ApiColour, BayerToRgbConvertsWithTheCamerasBayerFilter) {
    constexpr uint32_t kW = 16, kH = 8;
    const double unity[3] = {1.0, 1.0, 1.0};
    const Packing& bgr = kPackings[2];
    ASSERT_EQ(bgr.format, uint32_t{cvfmtBgr24});

    // Algorithm 0: the output frame as it was, but the camera's
    // post-processing format follows the output frame's.
    FrameBuffer in = BayerFrame(kW, kH, false, 1);
    FrameBuffer out(kW * kH * 3, 0x33);
    out.frame.format = cvfmtBgr24;
    const Orva_Frame before = out.frame;
    EXPECT_EQ(Orva_BayerToRgb(0, &in.frame, &out.frame), 0u);
    EXPECT_EQ(0, std::memcmp(&before, &out.frame, sizeof before));
    EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.begin() + out.frame.bufferSize,
                            [](uint8_t b) { return b == 0x33; }));
    Orva_Settings read{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
    EXPECT_EQ(read.data[cvprmPostProcessImageFormat], uint32_t{cvfmtBgr24});

    // Algorithm 2: nearest neighbour, without white balance.
    out.frame.width = out.frame.height = 0;
    EXPECT_EQ(Orva_BayerToRgb(2, &in.frame, &out.frame), kW * kH * 3);
    EXPECT_EQ(out.frame.width, kW);
    EXPECT_EQ(out.frame.height, kH);
    EXPECT_EQ(out.frame.size, kW * kH * 3);
    EXPECT_EQ(out.frame.bitDepth, 8);
    EXPECT_EQ(Samples(out.Written(), false), Reference(kW, kH, 1, bgr, unity));

    // Algorithm 3 runs the cubic algorithm: as single-frame post-processing
    // with algorithm word 4 and unity gains.
    FrameBuffer cubic(kW * kH * 3);
    cubic.frame.format = cvfmtBgr24;
    EXPECT_EQ(Orva_BayerToRgb(3, &in.frame, &cubic.frame), kW * kH * 3);
    EXPECT_EQ(refCon->bayer->GetAlgorithm(), CvBayerInterpolation::kAlgorithmCubic);
    SendPostProcessing(1000, 1000, 1000, 4, cvfmtBgr24);
    FrameBuffer expected(kW * kH * 3);
    ASSERT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &in.frame, &expected.frame), cverrSuccess);
    EXPECT_EQ(cubic.Written(), expected.Written());

    // Nothing converted: an algorithm above 4, a small buffer, a frame of no
    // camera. The result is 0 and no byte past the buffer is written.
    FrameBuffer small(kW * kH * 3 - 1, 0x44);
    small.frame.format = cvfmtBgr24;
    EXPECT_EQ(Orva_BayerToRgb(1, &in.frame, &small.frame), 0u);
    EXPECT_EQ(small.frame.size, 0u);
    EXPECT_TRUE(small.GuardIntact());
    EXPECT_EQ(Orva_BayerToRgb(7, &in.frame, &small.frame), 0u);
    EXPECT_TRUE(std::all_of(small.bytes.begin(), small.bytes.begin() + small.frame.bufferSize,
                            [](uint8_t b) { return b == 0x44; }));
    in.frame.cameraHandle = 0;
    EXPECT_EQ(Orva_BayerToRgb(1, &in.frame, &out.frame), 0u);
    EXPECT_EQ(Orva_BayerToRgb(1, nullptr, &out.frame), 0u);
    EXPECT_EQ(Orva_BayerToRgb(1, &in.frame, nullptr), 0u);
}

TEST_F(ApiColour, BayerZoomVertDoublesBayerFramesAndAnswersOtherFactorsWithOne) {
    constexpr uint32_t kW = 8, kH = 4;
    FrameBuffer in = BayerFrame(kW, kH, false, 0);
    FrameBuffer out(kW * kH * 2, 0x55);
    out.frame.height = 2 * kH;
    EXPECT_EQ(Orva_BayerZoomVert(3, &in.frame, &out.frame), cverrNotSupported);
    EXPECT_EQ(out.frame.width, 0u);
    // Only the low byte of the factor counts.
    ASSERT_EQ(Orva_BayerZoomVert(0x102, &in.frame, &out.frame), cverrSuccess);
    EXPECT_EQ(out.frame.width, kW);
    EXPECT_EQ(out.frame.bitDepth, 8);
    // Input rows 2k and 2k + 1 become rows 4k and 4k + 3.
    for (uint32_t k = 0; k < kH / 2; ++k) {
        for (uint32_t x = 0; x < kW; ++x) {
            EXPECT_EQ(out.bytes[(4 * k) * kW + x], in.bytes[(2 * k) * kW + x]);
            EXPECT_EQ(out.bytes[(4 * k + 3) * kW + x], in.bytes[(2 * k + 1) * kW + x]);
        }
    }
    EXPECT_TRUE(out.GuardIntact());

    // A monochrome frame: width and bit depth only.
    FrameBuffer mono = BayerFrame(kW, kH, false, 0);
    mono.frame.format = cvfmtMono8;
    FrameBuffer untouched(kW * kH * 2, 0x66);
    untouched.frame.height = 2 * kH;
    ASSERT_EQ(Orva_BayerZoomVert(2, &mono.frame, &untouched.frame), cverrSuccess);
    EXPECT_EQ(untouched.frame.width, kW);
    EXPECT_EQ(untouched.frame.bitDepth, 8);
    EXPECT_TRUE(std::all_of(untouched.bytes.begin(), untouched.bytes.begin() + untouched.frame.bufferSize,
                            [](uint8_t b) { return b == 0x66; }));

    // Small output and bad input.
    FrameBuffer small(kW * kH * 2 - 1);
    small.frame.height = 2 * kH;
    EXPECT_EQ(Orva_BayerZoomVert(2, &in.frame, &small.frame), cverrBufferTooSmall);
    EXPECT_TRUE(small.GuardIntact());
    EXPECT_EQ(Orva_BayerZoomVert(2, nullptr, &out.frame), cverrInvalidParameterValue);
}

TEST_F(ApiColour, WhiteBalanceOnAMonochromeOutputFormatChangesNothing) {
    SendPostProcessing(1234, 1000, 987, 4, cvfmtMono8);
    const Orva_Settings before = settings;
    const auto commits = sim->Commits();
    EXPECT_EQ(Orva_WhiteBalance(&settings, 0, 0, 64, 64), cverrSuccess);
    EXPECT_EQ(0, std::memcmp(&before, &settings, sizeof before));
    EXPECT_EQ(refCon->whiteBalance->GetRedScale(), 1.234f);
    EXPECT_EQ(sim->Commits(), commits);
    EXPECT_TRUE(Logged("Post processing image format is not colour so returning success without white balancing"));
    EXPECT_TRUE(Logged("Output image format:2"));
}

TEST_F(ApiColour, AutoExposeRefusesSmallRegionsAndWritesTheExposureItFound) {
    EXPECT_EQ(Orva_AutoExpose(&settings, 0, 0, 0, 64), cverrRoiTooSmall);
    EXPECT_EQ(Orva_AutoExpose(&settings, 0, 0, 10, 10), cverrRoiTooSmall);

    // A small region of interest keeps the frames short; 16-bit frames show
    // that the 8-bit search gives the camera its depth back.
    settings.data[cvprmRoiWidth] = 32;
    settings.data[cvprmRoiHeight] = 24;
    settings.data[cvprmImageFormat] = cvfmtBayer16;
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);
    ASSERT_EQ(camera->GetBitDepth(), 12u);
    // Frames carry the camera as the filters see it.
    auto [grabbed, image] = WithStreamingBus([this] {
        CvExImage* taken = nullptr;
        const CameraStatus status = camera->GetOneImage(&taken);
        return std::make_pair(status, std::unique_ptr<CvExImage>(taken));
    });
    ASSERT_EQ(grabbed, kCamSuccess);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetCamera(), FilterCameraPointer(camera));

    // Width 10 with height 20 is a usable region.
    const Orva_Err result = WithStreamingBus([this] { return Orva_AutoExpose(&settings, 2, 2, 10, 20); });
    EXPECT_EQ(result, cverrSuccess);
    uint64_t exposure = 0;
    ASSERT_EQ(Orva_GetParam64(&settings, cvprm64Exposure, &exposure), cverrSuccess);
    EXPECT_EQ(exposure, camera->GetExposure());
    EXPECT_TRUE(Logged("X:2 Y:2 Width:10 Height:20"));
    EXPECT_TRUE(Logged("New green exposure: " + std::to_string(camera->GetExposure()) + " ns"));
    EXPECT_EQ(camera->GetBitDepth(), 12u);

    // A region that starts outside the frame: the search refuses it after one
    // frame, the call still succeeds and the exposure stays.
    const uint64_t found = camera->GetExposure();
    EXPECT_EQ(WithStreamingBus([this] { return Orva_AutoExpose(&settings, 100, 0, 16, 16); }), cverrSuccess);
    EXPECT_EQ(camera->GetExposure(), found);
    EXPECT_EQ(camera->GetBitDepth(), 12u);
}

TEST_F(ApiColour, WhiteBalanceWritesTheScalesItMeasuredAndSendsThem) {
    settings.data[cvprmRoiWidth] = 32;
    settings.data[cvprmRoiHeight] = 24;
    settings.data[cvprmImageFormat] = cvfmtBayer8;
    SendPostProcessing(1000, 1000, 1000, 2, cvfmtRgb24);

    const Orva_Err result = WithStreamingBus([this] { return Orva_WhiteBalance(&settings, 0, 0, 32, 24); });
    ASSERT_EQ(result, cverrSuccess);
    const CvAutoWhiteBalance& balance = *refCon->whiteBalance;
    EXPECT_EQ(balance.GetGreenScale(), 1.0f);
    EXPECT_NE(balance.GetGreenMean(), 0u);
    EXPECT_EQ(settings.data[cvprmPostProcessGainRed], GainWordOfScale(balance.GetRedScale()));
    EXPECT_EQ(settings.data[cvprmPostProcessGainGreen], 1000u);
    EXPECT_EQ(settings.data[cvprmPostProcessGainBlue], GainWordOfScale(balance.GetBlueScale()));
    EXPECT_TRUE(Logged("New red gain: " + std::to_string(settings.data[cvprmPostProcessGainRed])));
    // A Bayer camera has no colour wheel: no exposures are written.
    EXPECT_FALSE(Logged("New red exposure"));
    // The record was sent: it is the per-open copy now.
    const Orva_Settings latest = LastSettingsOf(*refCon);
    EXPECT_EQ(0, std::memcmp(&latest, &settings, sizeof settings));
}

TEST_F(ApiColour, DeliveredImagesArePostProcessedOnlyWhenSwitchedOnAndNotRaw) {
    constexpr uint32_t kW = 8, kH = 4;
    const double unity[3] = {1.0, 1.0, 1.0};
    // An image as the streaming thread hands it over.
    const auto Delivered = [&](uint32_t width) {
        FrameBuffer f = BayerFrame(kW, kH, false, 0);
        auto* data = CvExImage::AllocateBuffer(kW * kH);
        std::memcpy(data, f.bytes.data(), kW * kH);
        return std::make_unique<CvExImage>(data, width * kH, width, kH, 8, 0, 1.0, cvfmtBayer8,
                                           cvCameraImageFormatBayer, cvColourPatternBayerRG, 0, false, 7, 0, 1,
                                           false, 3, 0, FilterCameraPointer(camera), true);
    };
    struct Case {
        const char* what;
        uint32_t doPostProcessing;
        uint32_t imageFormat;  // word 12
        uint32_t width;
        Orva_Err expected;
        uint32_t deliveredFormat;
    };
    const Case cases[] = {
        {"switched off", 0, cvfmtBayer8, kW, cverrSuccess, cvfmtBayer8},
        {"raw 8-bit", 1, cvfmtRaw8, kW, cverrSuccess, cvfmtBayer8},
        {"raw 16-bit", 1, cvfmtRaw16, kW, cverrSuccess, cvfmtBayer8},
        {"Bayer", 1, cvfmtBayer8, kW, cverrSuccess, cvfmtRgb24},
        {"odd width", 1, cvfmtBayer8, kW - 1, cverrInvalidParameterValue, cvfmtBayer8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.data[cvprmDoPostProcessing] = c.doPostProcessing;
        settings.data[cvprmImageFormat] = c.imageFormat;
        SendPostProcessing(1000, 1000, 1000, 2, cvfmtRgb24);
        auto image = Delivered(c.width);
        EXPECT_EQ(PostProcessDeliveredImage(*refCon, LastSettingsOf(*refCon).data[cvprmImageFormat],
                                            image.get()),
                  c.expected);
        EXPECT_EQ(image->GetImageFormat(), c.deliveredFormat);
        const uint32_t bytes = Orva_CalcImageSize(c.deliveredFormat, c.width, kH);
        EXPECT_EQ(image->GetImageSize(), bytes);
        if (c.deliveredFormat == cvfmtRgb24) {
            const auto* data = static_cast<const uint8_t*>(image->GetImageData());
            EXPECT_EQ(Samples({data, data + bytes}, false), Reference(kW, kH, 0, kPackings[6], unity));
        }
    }
    EXPECT_EQ(
        PostProcessDeliveredImage(*refCon, LastSettingsOf(*refCon).data[cvprmImageFormat], nullptr),
        cverrSuccess);
}

// A monochrome camera with a colour wheel.
class ApiColourWheel : public ApiColour {
protected:
    const char* Preset() const override { return "AldrenKc"; }
};

TEST_F(ApiColourWheel, TheFilterWheelPacksTheColourFormatSentAndReadsBackAsIt) {
    ASSERT_TRUE(camera->IsRGBFilterSupported());
    for (const uint32_t format : {cvfmtXrgb32, cvfmtRgbPlane16, cvfmtRgb24}) {
        SCOPED_TRACE(format);
        settings.data[cvprmImageFormat] = format;
        ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);
        EXPECT_TRUE(camera->GetRGBFilterCycleMode());
        EXPECT_EQ(refCon->filterWheel->GetOutputFormat(), format);
        Orva_Settings read{};
        ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
        EXPECT_EQ(read.data[cvprmImageFormat], format);
    }
    // A monochrome format stops the wheel; the filter keeps its format.
    settings.data[cvprmImageFormat] = cvfmtMono8;
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);
    EXPECT_FALSE(camera->GetRGBFilterCycleMode());
    EXPECT_EQ(refCon->filterWheel->GetOutputFormat(), uint32_t{cvfmtRgb24});
    Orva_Settings read{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
    EXPECT_EQ(read.data[cvprmImageFormat], uint32_t{cvfmtMono8});
}

// A monochrome camera behind its colour wheel: red, green and blue exposures,
// each with its own exposure time, packed into one colour frame per cycle.
TEST_F(ApiColourWheel, GrabsPackOneExposureOfEachColourEvenAfterAColourOutOfOrder) {
    sim->SetScene(orva::sim::orvacam::UniformScene({0.25, 0.5, 0.75}));
    settings.data[cvprmRoiWidth] = 32;
    settings.data[cvprmRoiHeight] = 24;
    settings.data[cvprmImageFormat] = cvfmtRgb24;
    settings.data[cvprmColorWheel] = orva::sim::orvacam::kPatternRed;
    ASSERT_EQ(Orva_SetParam64(&settings, cvprm64ExposureRed, 10'000'000), cverrSuccess);
    ASSERT_EQ(Orva_SetParam64(&settings, cvprm64Exposure, 5'000'000), cverrSuccess);
    ASSERT_EQ(Orva_SetParam64(&settings, cvprm64ExposureBlue, 10'000'000), cverrSuccess);
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);
    ASSERT_TRUE(camera->GetRGBFilterCycleMode());

    struct Case {
        const char* what;
        bool wrongGreen;  // the wheel shows blue where green is due
    };
    for (const Case& c : {Case{"in order", false}, Case{"a colour out of order", true}}) {
        SCOPED_TRACE(c.what);
        if (c.wrongGreen) {
            // The second frame of the stream the grab starts is the cycle's green.
            sim->InjectFrameFault({orva::sim::orvacam::FrameFault::Kind::WrongColour, 1, 0, 0,
                                   orva::sim::orvacam::kPatternBlue});
        }
        FrameBuffer frame(32 * 24 * 3);
        ASSERT_EQ(WithStreamingBus([&] { return Orva_GrabFrame(handle, &frame.frame); }), cverrSuccess);
        EXPECT_EQ(frame.frame.format, uint32_t{cvfmtRgb24});
        ASSERT_EQ(frame.frame.size, 32u * 24 * 3);
        // Red 0.25 and blue 0.75 at 10 ms, green 0.5 at 5 ms.
        for (std::size_t i = 0; i < frame.frame.size; i += 3) {
            ASSERT_EQ(frame.bytes[i], 64) << i;
            ASSERT_EQ(frame.bytes[i + 1], 64) << i;
            ASSERT_EQ(frame.bytes[i + 2], 192) << i;
        }
        EXPECT_TRUE(frame.GuardIntact());
    }
}

// The Vantrel, whose frames the ratio correction reshapes before demosaicing.
class ApiColourVantrel : public ApiColour {
protected:
    const char* Preset() const override { return "Vantrel"; }
};

TEST_F(ApiColourVantrel, SingleFramesOfTheVantrelAreRatioCorrectedBeforeDemosaicing) {
    SendPostProcessing(1000, 1000, 1000, 1, cvfmtRgb24);
    struct Case {
        const char* what;
        uint32_t width, height, binning, rtv;
        uint32_t outWidth, outHeight;
    };
    // RTV on a 2048-pixel sensor averages by 3 and doubles the rows.
    const Case cases[] = {
        {"binning 2", 16, 4, 2, 0, 8, 4},
        {"RTV", 24, 4, 1, 1, 8, 8},
        {"binning 1", 16, 4, 1, 0, 16, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameBuffer in = BayerFrame(c.width, c.height, false, 0);
        in.frame.binningMode = c.binning;
        in.frame.isRtv = c.rtv;
        FrameBuffer out(c.width * c.height * 2 * 3);
        ASSERT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &in.frame, &out.frame), cverrSuccess);
        EXPECT_EQ(out.frame.width, c.outWidth);
        EXPECT_EQ(out.frame.height, c.outHeight);
        EXPECT_EQ(out.frame.size, c.outWidth * c.outHeight * 3);
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST(GainWords, EveryGainWordReadsBackAsTheWordApplied) {
    // The send stores word / 1000 as a float; the read gives back the word
    // even where that float lies just below it (251 is 0.25099998...).
    for (uint32_t word = 0; word <= 100000; ++word) {
        ASSERT_EQ(GainWordOfScale(static_cast<float>(word) / 1000.0f), word);
    }
    EXPECT_EQ(GainWordOfScale(-1.0f), 0u);
    EXPECT_EQ(GainWordOfScale(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(GainWordOfScale(1e30f), std::numeric_limits<uint32_t>::max());
}

// ---- Convergence on the simulated camera's colour model ----------------------

// White balance on a uniform grey scene seen through unequal colour filters:
// the grey-world scales undo the filters' transmission.
TEST_F(ApiColour, WhiteBalanceOfAGreySceneUndoesTheChannelSensitivities) {
    sim->SetScene(orva::sim::orvacam::UniformScene({0.625, 0.625, 0.625}, {0.7, 1.0, 0.55}));
    settings.data[cvprmRoiWidth] = 32;
    settings.data[cvprmRoiHeight] = 24;
    settings.data[cvprmImageFormat] = cvfmtBayer8;
    ASSERT_EQ(Orva_SetParam64(&settings, cvprm64Exposure, 10'000'000), cverrSuccess);
    SendPostProcessing(1000, 1000, 1000, 2, cvfmtRgb24);

    ASSERT_EQ(WithStreamingBus([this] { return Orva_WhiteBalance(&settings, 0, 0, 32, 24); }), cverrSuccess);
    const CvAutoWhiteBalance& balance = *refCon->whiteBalance;
    EXPECT_NEAR(balance.GetRedScale(), 1.0 / 0.7, 0.01 / 0.7);
    EXPECT_EQ(balance.GetGreenScale(), 1.0f);
    EXPECT_NEAR(balance.GetBlueScale(), 1.0 / 0.55, 0.01 / 0.55);
    EXPECT_NEAR(settings.data[cvprmPostProcessGainRed], 1429.0, 15.0);
    EXPECT_EQ(settings.data[cvprmPostProcessGainGreen], 1000u);
    EXPECT_NEAR(settings.data[cvprmPostProcessGainBlue], 1818.0, 19.0);

    // The balanced post-processing makes the grey scene grey again.
    FrameBuffer frame(32 * 24 * 3);
    settings.data[cvprmDoPostProcessing] = 1;
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);
    ASSERT_EQ(WithStreamingBus([&] { return Orva_GrabFrame(handle, &frame.frame); }), cverrSuccess);
    ASSERT_EQ(frame.frame.format, uint32_t{cvfmtRgb24});
    ASSERT_EQ(frame.frame.size, 32u * 24 * 3);
    for (std::size_t i = 0; i < frame.frame.size; i += 3) {
        ASSERT_NEAR(frame.bytes[i], 160, 2) << i;      // red
        ASSERT_NEAR(frame.bytes[i + 1], 160, 2) << i;  // green
        ASSERT_NEAR(frame.bytes[i + 2], 160, 2) << i;  // blue
    }
    EXPECT_TRUE(frame.GuardIntact());
}

// A monochrome camera whose frames brighten with the exposure.
class ApiExposureMono : public ApiColour {
protected:
    const char* Preset() const override { return "AldrenKa"; }
};

// Auto exposure brings the brightest sample of the region to the search's
// target (250 of 255) and stops once a pass changes the exposure by at most a
// tenth.
TEST_F(ApiExposureMono, AutoExposureBringsTheRegionToItsTargetLevel) {
    struct Case {
        const char* what;
        double reflectance;
        uint64_t startExposure;
    };
    const Case cases[] = {
        {"too bright, saturated", 0.9, 20'000'000},
        {"too dark", 0.2, 2'000'000},
        {"nearly right", 0.5, 18'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->SetScene(orva::sim::orvacam::UniformScene({c.reflectance, c.reflectance, c.reflectance}));
        settings.data[cvprmRoiWidth] = 32;
        settings.data[cvprmRoiHeight] = 24;
        settings.data[cvprmImageFormat] = cvfmtMono8;
        ASSERT_EQ(Orva_SetParam64(&settings, cvprm64Exposure, c.startExposure), cverrSuccess);
        ASSERT_EQ(Orva_SendSettingsToCam(handle, &settings), cverrSuccess);

        ASSERT_EQ(WithStreamingBus([this] { return Orva_AutoExpose(&settings, 0, 0, 32, 24); }), cverrSuccess);
        uint64_t exposure = 0;
        ASSERT_EQ(Orva_GetParam64(&settings, cvprm64Exposure, &exposure), cverrSuccess);
        // The scene's level is 256 x reflectance x exposure / 10 ms.
        const double level = 256.0 * c.reflectance * static_cast<double>(exposure) / 10'000'000.0;
        EXPECT_GT(level, 225.0);
        EXPECT_LE(level, 255.0);

        FrameBuffer frame(32 * 24);
        ASSERT_EQ(WithStreamingBus([&] { return Orva_GrabFrame(handle, &frame.frame); }), cverrSuccess);
        const uint8_t top = *std::max_element(frame.bytes.begin(), frame.bytes.begin() + frame.frame.size);
        EXPECT_GE(top, 225);
        EXPECT_LT(top, 255);  // not saturated
    }
}

}  // namespace
}  // namespace CV::testing
