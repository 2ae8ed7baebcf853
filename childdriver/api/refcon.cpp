// Building and releasing the per-open record.
#include "childdriver/api/refcon.h"

namespace CV {
namespace {

constexpr std::uint16_t kFilterWheelOutputFormat = cvfmtRgbPlane8;

}  // namespace

std::shared_ptr<Orva_RefCon> MakeRefCon(CvCamera& camera) {
    auto refCon = std::make_shared<Orva_RefCon>();
    refCon->postProcessing = std::make_unique<CvImagePipeline>();
    // The pipeline is sized to the whole sensor, not to the region of interest in force.
    refCon->postProcessing->Setup(camera.GetCCDWidth(), camera.GetCCDHeight());
    refCon->filterWheel = std::make_unique<CvRGBFilterWheel>(kFilterWheelOutputFormat);
    refCon->ratioCorrection = camera.GetVantrelRatioCorrectionFilter();
    refCon->whiteBalance = std::make_unique<CvAutoWhiteBalance>(false);
    refCon->autoExposure = std::make_unique<CvAutoExposure>(false);
    refCon->bayer = camera.GetBayerFilter();

    // The streaming thread runs the filter wheel before the image-received
    // handler sees a frame.
    camera.GetImagePipeline().AddFilter(refCon->filterWheel.get());
    // Filters are added in the order they are to run. The first two belong to the camera, the
    // third to the record, and the pipeline gets plain pointers to them.
    refCon->postProcessing->AddFilter(refCon->ratioCorrection);
    refCon->postProcessing->AddFilter(refCon->bayer);
    refCon->postProcessing->AddFilter(refCon->whiteBalance.get());
    return refCon;
}

void ReleaseRefCon(CvCamera& camera, const std::shared_ptr<void>& record) {
    // A null record is accepted and does nothing. Otherwise the camera's pipeline must let go of
    // the wheel before the record, which owns it, is destroyed.
    if (const auto* refCon = static_cast<const Orva_RefCon*>(record.get())) {
        camera.GetImagePipeline().RemoveFilter(refCon->filterWheel.get());
    }
}

}  // namespace CV
