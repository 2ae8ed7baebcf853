#include "childdriver/camera/cv_camera.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "childdriver/filters/cv_bayer_interpolation.h"
#include "childdriver/filters/cv_vantrel_ratio_correction.h"
#include "childdriver/hal/hal.h"
#include "childdriver/image/cv_ex_image.h"

namespace CV {
namespace {

// Driver-wide state. The API calls these from the application's thread and
// callers serialise listing, opening, closing and releasing.
std::atomic<bool> g_isToolboxInitialized{false};

CvCamera::Enumerator& CurrentEnumerator() {
    static CvCamera::Enumerator enumerator;
    return enumerator;
}

// The cameras this process has open; not owning: a camera leaves the record
// when it disconnects, at the latest when it is deleted.
std::vector<CvCamera*>& ConnectedRecord() {
    static std::vector<CvCamera*> cameras;
    return cameras;
}

// What a camera builds its Bayer filters with.
constexpr std::uint16_t kRatioCorrectionOutputFormat = 0;
constexpr std::uint16_t kBayerAlgorithm = CvBayerInterpolation::kAlgorithmLinear;
constexpr std::uint16_t kBayerOutputFormat = cvfmtRgb24;

}  // namespace

CvCamera::CvCamera()
    : m_imagePipeline(std::make_unique<CvImagePipeline>()),
      m_ratioCorrection(std::make_unique<CvVantrelRatioCorrection>(kRatioCorrectionOutputFormat)),
      m_bayerFilter(std::make_unique<CvBayerInterpolation>(kBayerAlgorithm, kBayerOutputFormat)),
      m_bayerPipeline(std::make_unique<CvImagePipeline>()) {}

CvCamera::~CvCamera() = default;

void CvCamera::SetupBayerPipeline() {
    m_bayerPipeline->Setup(GetCCDWidth(), GetCCDHeight());
    if (m_bayerPipeline->GetFilterCount() != 0) return;
    m_bayerPipeline->AddFilter(m_ratioCorrection.get());
    m_bayerPipeline->AddFilter(m_bayerFilter.get());
}

CameraStatus CvCamera::StartStreamingImages(CvImageReceivedCallback, CvExposeDoneCallback, bool,
                                            void*) {
    return kCamRefused;
}

CameraStatus CvCamera::GetOneImage(CvExImage** image) {
    if (image != nullptr) *image = nullptr;
    return kCamRefused;
}

CameraStatus CvCamera::Abort() { return kCamSuccess; }

CameraStatus CvCamera::SoftwareTrigger() { return kCamRefused; }

void CvCamera::FreeImage(CvExImage* image) { delete image; }

CameraStatus CvCamera::Initialize() {
    if (g_isToolboxInitialized) {
        return kCamAlreadyInitialized;
    }
    HAL_Open();  // runs the driver switcher; its outcome does not stop the load
    g_isToolboxInitialized = true;
    return kCamSuccess;
}

CameraStatus CvCamera::Shutdown() {
    HAL_Close();
    g_isToolboxInitialized = false;
    return kCamSuccess;
}

bool CvCamera::IsInitalized() { return g_isToolboxInitialized; }

CameraStatus CvCamera::EraseCameraList(CameraList& list) {
    list.clear();
    return kCamSuccess;
}

CameraStatus CvCamera::EraseClosedCamerasFromList(CameraList& list) {
    std::erase_if(list, [](const std::shared_ptr<CvCamera>& c) { return !c->IsCameraOpen(); });
    return kCamSuccess;
}

CameraStatus CvCamera::FreeCameraList(CameraList& list) {
    for (const auto& camera : list) {
        camera->CloseCamera();
    }
    list.clear();
    return kCamSuccess;
}

void CvCamera::SetEnumerator(Enumerator enumerator) { CurrentEnumerator() = std::move(enumerator); }

const CvCamera::Enumerator& CvCamera::InstalledEnumerator() { return CurrentEnumerator(); }

const std::vector<CvCamera*>& CvCamera::ConnectedCameras() { return ConnectedRecord(); }

std::uint16_t CvCamera::NumOfConnectedCameras() {
    return static_cast<std::uint16_t>(ConnectedRecord().size());
}

void CvCamera::AddConnectedCamera(CvCamera* camera) { ConnectedRecord().push_back(camera); }

void CvCamera::RemoveConnectedCamera(const CvCamera* camera) {
    // By identity: two objects may report the same unique id (a camera whose
    // identifier quadlets are blank), and removing the other one's entry would
    // leave a pointer to a deleted camera behind.
    auto& cameras = ConnectedRecord();
    const auto it = std::find(cameras.begin(), cameras.end(), camera);
    if (it != cameras.end()) cameras.erase(it);
}

}  // namespace CV
