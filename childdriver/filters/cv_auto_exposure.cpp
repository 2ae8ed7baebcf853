#include "childdriver/filters/cv_auto_exposure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "childdriver/image/cv_image_pool.h"
#include "childdriver/image/image_enums.h"

namespace CV {

namespace {

// Thresholds of the exposure step for 8-bit frames; deeper frames scale them
// by their full scale over 256.
struct StepThresholds {
    std::uint32_t saturated;  // this maximum or more: a quarter of the exposure
    std::uint32_t dark;       // at most this: four times
    std::uint32_t dim;        // at most this: twice
    std::uint32_t target;     // otherwise exposure x target / maximum
};
constexpr StepThresholds kThresholds8 = {255, 50, 100, 250};
constexpr std::uint32_t kFullScale8 = 256;
constexpr std::uint32_t kMinBitDepth = 8;
constexpr std::uint32_t kMaxBitDepth = 16;
// Share of full scale the colour step aims at (single precision, as the
// product is formed from it).
constexpr float kColourTarget = 0.98f;
// Exposure change at which the search counts as settled.
constexpr float kSettledShare = 0.1f;
constexpr std::uint16_t kSearchBitDepth = 8;

// Full scale 2^bits of a frame, its bit depth taken within 8 to 16.
std::uint32_t FullScale(std::uint32_t bitDepth) {
    return 1u << std::clamp(bitDepth, kMinBitDepth, kMaxBitDepth);
}

StepThresholds ThresholdsFor(std::uint32_t bitDepth) {
    const std::uint32_t full = FullScale(bitDepth);
    const auto scale = [full](std::uint32_t v) { return v * (full / kFullScale8); };
    return {full - 1, scale(kThresholds8.dark), scale(kThresholds8.dim), scale(kThresholds8.target)};
}

std::uint64_t Saturate(unsigned __int128 v) {
    return v > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(v);
}

// Limited to the camera's maximum, then raised to its minimum.
std::uint64_t Limit(std::uint64_t exposure, const CvFilterCamera& camera) {
    exposure = std::min(exposure, camera.GetMaxExposure());
    return std::max(exposure, camera.GetMinExposure());
}

// The fixed steps shared by both forms: saturated, dark and dim. Returns
// false when the maximum is in none of them.
bool FixedStep(std::uint64_t e0, bool saturated, bool dark, bool dim, std::uint64_t* e) {
    if (saturated) {
        *e = e0 >> 2;
    } else if (dark) {
        *e = Saturate(static_cast<unsigned __int128>(e0) * 4);
    } else if (dim) {
        *e = Saturate(static_cast<unsigned __int128>(e0) * 2);
    } else {
        return false;
    }
    return true;
}

// The region as far as it lies inside a width x height frame; empty when it
// starts outside.
FrameRegion ClipRegion(const FrameRegion& region, std::uint32_t width, std::uint32_t height) {
    if (region.x >= width || region.y >= height) return {};
    return {region.x, region.y, std::min(region.width, width - region.x), std::min(region.height, height - region.y)};
}

bool IsEmpty(const FrameRegion& region) { return region.width == 0 || region.height == 0; }

// The exposure step on one frame's region; kFilterWrote when the step ran.
FilterStatus ExposureStep(const CvInImageBufferStruct& in, const FrameRegion& region, CvFilterCamera& camera) {
    const FrameView frame{in.data, in.size, in.width, in.height, in.imageFormat};
    if (IsColourOutputFormat(in.imageFormat)) {
        std::uint32_t red = 0;
        std::uint32_t green = 0;
        std::uint32_t blue = 0;
        const FilterStatus status = RegionMeanOrMaxRGBByFormat(frame, region, kRegionMaximum, &red, &green, &blue);
        if (status != kFilterWrote) return status;
        return CvAutoExposure::AutoExposeRGB(&camera, in.bitDepth, red, green, blue);
    }
    std::uint32_t maximum = 0;
    const FilterStatus status = RegionMeanOrMaxByFormat(frame, region, kRegionMaximum, &maximum);
    if (status != kFilterWrote) return status;
    return CvAutoExposure::AutoExposeMono(&camera, in.bitDepth, maximum);
}

}  // namespace

FilterStatus CvAutoExposure::Init(std::uint32_t width, std::uint32_t height) {
    m_region = {0, 0, width, height};
    return kFilterWrote;
}

FilterStatus CvAutoExposure::Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct*) {
    if (in == nullptr) return kPipelineBadArgument;
    if (!m_calculateOnAllFrames) return kFilterPassThrough;
    CvFilterCamera* camera = FilterCameraOf(in);
    const FrameRegion region = ClipRegion(m_region, in->width, in->height);
    if (camera == nullptr || IsEmpty(region)) return kFilterPassThrough;
    const FilterStatus status = ExposureStep(*in, region, *camera);
    return status != kFilterWrote ? status : FilterStatus{kFilterPassThrough};
}

CameraStatus CvAutoExposure::AutoExposeMono(CvFilterCamera* camera, std::uint32_t bitDepth, std::uint32_t maximum) {
    // A region without any light says nothing about the exposure.
    if (camera == nullptr || maximum == 0) return kCamSuccess;
    const StepThresholds t = ThresholdsFor(bitDepth);
    const std::uint64_t e0 = camera->GetExposure();
    std::uint64_t e = 0;
    if (!FixedStep(e0, maximum >= t.saturated, maximum <= t.dark, maximum <= t.dim, &e)) {
        e = Saturate(static_cast<unsigned __int128>(e0) * t.target / maximum);
    }
    e = Limit(e, *camera);
    camera->SetExposure(e);
    camera->SetRGBFilterRedExposure(e);
    camera->SetRGBFilterBlueExposure(e);
    camera->UpdateSettingsOnCamera();
    return kCamSuccess;
}

CameraStatus CvAutoExposure::AutoExposeRGB(CvFilterCamera* camera, std::uint32_t bitDepth, std::uint32_t redMaximum,
                                           std::uint32_t greenMaximum, std::uint32_t blueMaximum) {
    // A colour without any light in the region keeps the exposure.
    if (camera == nullptr || redMaximum == 0 || greenMaximum == 0 || blueMaximum == 0) return kCamSuccess;
    const StepThresholds t = ThresholdsFor(bitDepth);
    const std::uint32_t brightest = std::max({redMaximum, greenMaximum, blueMaximum});
    const std::uint64_t e0 = camera->GetExposure();
    std::uint64_t e = 0;
    if (!FixedStep(e0, brightest >= t.saturated, brightest <= t.dark, brightest <= t.dim, &e)) {
        // The brightest colour decides: the smallest of the three exposures.
        const long double target = static_cast<long double>(static_cast<float>(FullScale(bitDepth))) *
                                   static_cast<long double>(kColourTarget) * static_cast<long double>(e0);
        const long double exposure = target / brightest;
        e = exposure >= 18446744073709551615.0L ? std::numeric_limits<std::uint64_t>::max()
                                                 : static_cast<std::uint64_t>(exposure);
    }
    e = Limit(e, *camera);
    camera->SetExposure(e);
    camera->UpdateSettingsOnCamera();
    return kCamSuccess;
}

CameraStatus CvAutoExposure::SearchPass(CvFilterCamera& camera, std::int64_t* change, bool* settled) {
    const std::uint64_t before = camera.GetExposure();
    CvExImage* taken = nullptr;
    const CameraStatus grabbed = camera.GetOneImage(&taken);
    // Given back (to its pool, or deleted) on every return of this pass.
    const CvImageHandle image(taken);
    if (grabbed != kCamSuccess) return grabbed;
    if (image == nullptr) return kCamNoImage;

    // The region as far as it lies inside the frame; the clipped size holds
    // for the following frames.
    m_region = ClipRegion(m_region, image->GetWidth(), image->GetHeight());
    if (IsEmpty(m_region)) return kCamOutOfRange;
    if (CvImagePipeline* bayer = camera.GetBayerPipeline(); bayer != nullptr) {
        bool ready = false;
        const FilterStatus status = bayer->ProcessImage(image.get(), &ready);
        if (status != kFilterWrote && status != kFilterPassThrough) return status;
    }
    CvInImageBufferStruct in;
    image->FillInImageBuffer(in);
    in.size = std::min(in.size, image->GetBufferCapacity());
    // The step acts on the searching camera, whatever the frame record names.
    const FilterStatus status = ExposureStep(in, ClipRegion(m_region, in.width, in.height), camera);
    if (status != kFilterWrote) return status;

    const std::uint64_t after = camera.GetExposure();
    *change = static_cast<std::int64_t>(after - before);
    const long double difference = after > before ? after - before : before - after;
    *settled = difference <= static_cast<long double>(kSettledShare) * static_cast<long double>(before);
    return kCamSuccess;
}

CameraStatus CvAutoExposure::CalculateExposure(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                               std::uint32_t height, CvFilterCamera* camera) {
    if (camera == nullptr || width == 0 || height == 0) return kCamOutOfRange;
    const bool calculateFlag = m_calculateOnAllFrames;
    const std::uint32_t bitDepth = camera->GetBitDepth();
    const bool cycling = camera->GetRGBFilterCycleMode();
    const std::uint64_t redExposure = camera->GetRGBFilterRedExposure();
    const std::uint64_t blueExposure = camera->GetRGBFilterBlueExposure();
    const std::uint32_t startColour = camera->GetRGBFilterStartColour();

    m_calculateOnAllFrames = true;
    camera->SetBitDepth(kSearchBitDepth);
    camera->UpdateSettingsOnCamera();
    if (cycling) {
        camera->SetRGBFilterStartColour(cvColourPatternGreen);
        camera->SetRGBFilterCycle(false);
        camera->UpdateSettingsOnCamera();
    }
    m_region = {x, y, width, height};

    CameraStatus status = kCamSuccess;
    std::int64_t change = 0;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool settled = false;
        status = SearchPass(*camera, &change, &settled);
        if (status != kCamSuccess || settled) break;
    }

    // Restored on every return, so that a failed search does not leave the
    // camera at 8 bits with its filter wheel stopped.
    camera->SetBitDepth(bitDepth);
    if (cycling) {
        // Red and blue follow the last pass's change of the green exposure,
        // within the camera's limits.
        const auto shifted = [&](std::uint64_t e) {
            const std::uint64_t step = change < 0 ? 0 - static_cast<std::uint64_t>(change) : static_cast<std::uint64_t>(change);
            const std::uint64_t moved = change >= 0 ? Saturate(static_cast<unsigned __int128>(e) + step)
                                                    : (e > step ? e - step : 0);
            return Limit(moved, *camera);
        };
        camera->SetRGBFilterRedExposure(shifted(redExposure));
        camera->SetRGBFilterBlueExposure(shifted(blueExposure));
        camera->SetRGBFilterStartColour(startColour);
        camera->SetRGBFilterCycle(true);
    }
    camera->UpdateSettingsOnCamera();
    m_calculateOnAllFrames = calculateFlag;
    return status;
}

}  // namespace CV
