// A scripted camera and frame builders for the filter tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "childdriver/filters/cv_filter_camera.h"

namespace CV::testing {

class FakeFilterCamera : public CvFilterCamera {
public:
    std::uint32_t model = 0;
    std::uint32_t ccdWidth = 0;
    std::uint32_t imageFormat = cvCameraImageFormatBayer;
    std::uint32_t startColour = cvColourPatternRed;
    std::uint64_t exposure = 1'000'000;
    std::uint64_t redExposure = 1'000'000;
    std::uint64_t blueExposure = 1'000'000;
    std::uint64_t minExposure = 1'000;
    std::uint64_t maxExposure = 10'000'000'000;
    std::uint32_t bitDepth = 8;
    bool cycleMode = false;
    CameraStatus grabStatus = kCamSuccess;
    CvImagePipeline* bayerPipeline = nullptr;
    // Makes each grabbed frame; the camera is passed so that frames can
    // follow its exposures.
    std::function<std::unique_ptr<CvExImage>(const FakeFilterCamera&)> render;

    int grabs = 0;
    int updates = 0;
    // Exposures (red, green, blue) at each UpdateSettingsOnCamera.
    std::vector<std::array<std::uint64_t, 3>> committed;

    std::uint32_t GetModel() const override { return model; }
    std::uint32_t GetCCDWidth() const override { return ccdWidth; }
    std::uint32_t GetImageFormat() const override { return imageFormat; }
    std::uint32_t GetRGBFilterStartColour() const override { return startColour; }
    CameraStatus GetOneImage(CvExImage** image) override;
    CvImagePipeline* GetBayerPipeline() override { return bayerPipeline; }
    std::uint64_t GetExposure() const override { return exposure; }
    std::uint64_t GetRGBFilterRedExposure() const override { return redExposure; }
    std::uint64_t GetRGBFilterBlueExposure() const override { return blueExposure; }
    CameraStatus SetExposure(std::uint64_t ns) override {
        exposure = ns;
        return kCamSuccess;
    }
    CameraStatus SetRGBFilterRedExposure(std::uint64_t ns) override {
        redExposure = ns;
        return kCamSuccess;
    }
    CameraStatus SetRGBFilterBlueExposure(std::uint64_t ns) override {
        blueExposure = ns;
        return kCamSuccess;
    }
    std::uint64_t GetMinExposure() const override { return minExposure; }
    std::uint64_t GetMaxExposure() const override { return maxExposure; }
    std::uint32_t GetBitDepth() const override { return bitDepth; }
    CameraStatus SetBitDepth(std::uint32_t bits) override {
        bitDepth = bits;
        return kCamSuccess;
    }
    bool GetRGBFilterCycleMode() const override { return cycleMode; }
    CameraStatus SetRGBFilterCycle(bool mode) override {
        cycleMode = mode;
        return kCamSuccess;
    }
    CameraStatus SetRGBFilterStartColour(std::uint32_t colour) override {
        startColour = colour;
        return kCamSuccess;
    }
    CameraStatus UpdateSettingsOnCamera() override {
        ++updates;
        committed.push_back({redExposure, exposure, blueExposure});
        return kCamSuccess;
    }
};

// What an image record is built from in the tests.
struct FrameSpec {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitDepth = 8;
    std::uint32_t imageFormat = cvfmtBayer8;
    std::uint16_t colourPattern = cvColourPatternBayerRG;
    std::uint16_t binning = 1;
    bool rtv = false;
    CvFilterCamera* camera = nullptr;
};

// An image record that owns a copy of bytes.
std::unique_ptr<CvExImage> MakeImage(const FrameSpec& spec, const std::vector<std::uint8_t>& bytes);

// A filter input record over bytes.
CvInImageBufferStruct MakeInput(const FrameSpec& spec, std::vector<std::uint8_t>& bytes);

// 16-bit samples as native-order bytes, and back.
std::vector<std::uint8_t> Bytes16(const std::vector<std::uint16_t>& samples);
std::vector<std::uint16_t> Samples16(const std::uint8_t* bytes, std::size_t count);

// An output buffer with a guard of canary bytes behind its capacity.
class GuardedOutput {
public:
    static constexpr std::uint8_t kCanary = 0xA5;
    static constexpr std::size_t kGuard = 64;

    explicit GuardedOutput(std::uint32_t capacity, std::uint8_t fill = 0xEE);
    CvOutImageBufferStruct& record() { return m_record; }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::vector<std::uint8_t> Written() const { return {m_bytes.begin(), m_bytes.begin() + m_record.size}; }
    // True when nothing behind the capacity was touched.
    bool GuardIntact() const;

private:
    std::vector<std::uint8_t> m_bytes;
    CvOutImageBufferStruct m_record;
};

}  // namespace CV::testing
