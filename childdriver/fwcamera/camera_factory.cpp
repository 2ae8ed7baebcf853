#include "childdriver/fwcamera/camera_factory.h"

#include <algorithm>
#include <memory>

#include "childdriver/fwcamera/aldren_intensified.h"
#include "childdriver/fwcamera/aldren_kf.h"
#include "childdriver/fwcamera/aldren_models.h"
#include "childdriver/fwcamera/brevik_rb.h"
#include "childdriver/fwcamera/table_models.h"
#include "childdriver/fwcamera/unknown_model.h"
#include "childdriver/fwcamera/vantrel.h"
#include "childdriver/hal/hal_failure.h"

namespace CV {

namespace {

template <typename Model>
std::shared_ptr<CorvantaFWCamera> Make(const HALCamera& camera) {
    return std::make_shared<Model>(camera);
}

constexpr ModelClass kModelClasses[] = {
    {model::kAldrenKa, &Make<AldrenKa>},
    {model::kAldrenKb, &Make<AldrenKb>},
    {model::kSabrelB, &Make<SabrelB>},
    {model::kVantrel, &Make<Vantrel>},
    {model::kAldrenIntensified, &Make<AldrenIntensified>},
    {model::kSabrelIR, &Make<SabrelIR>},
    {model::kAldrenKd, &Make<AldrenKd>},
    {model::kAldrenKc, &Make<AldrenKc>},
    {model::kBrevikRa, &Make<BrevikRa>},
    {model::kAldrenKf, &Make<AldrenKf>},
    {model::kAldrenKe, &Make<AldrenKe>},
    {model::kAldrenKdv, &Make<AldrenKdv>},
    {model::kAldrenKcv, &Make<AldrenKcv>},
    {model::kBrevikRb, &Make<BrevikRb>},
    {model::kAldrenKgl, &Make<AldrenKgl>},
    {model::kBrevikRal, &Make<BrevikRal>},
    {model::kAldrenKfl, &Make<AldrenKfl>},
    {model::kAldrenOEM1, &Make<AldrenOEM1>},
    {model::kAldrenOEM2, &Make<AldrenOEM2>},
};

// Every code without a class of its own builds Unknown.
constexpr ModelTable kDefaultModels{kModelClasses, &Make<Unknown>};

// Frees the HAL's record array on every path.
struct HalMemoryFree {
    void operator()(HALCamera* records) const { HAL_MemoryFree(records); }
};

// Closes a camera whose construction failed; its status is the listing's
// result, not the close's.
CameraStatus Abandon(CorvantaFWCamera& camera, CameraStatus status) {
    camera.CloseCamera();
    return status;
}

// Builds the final object of one record: reads the camera's information and
// rebuilds it as the model it masquerades as, then sets it up.
CameraStatus BuildCamera(const HALCamera& listed, const ModelTable& models,
                         std::shared_ptr<CorvantaFWCamera>& out) {
    HALCamera record = listed;
    std::shared_ptr<CorvantaFWCamera> camera;
    for (;;) {
        record.modelWord >>= CorvantaFWCamera::m_cameraModelShift;
        camera = MakeCameraForModel(models, record);
        if (const CameraStatus s = camera->OpenCamera()) return Abandon(*camera, s);
        if (const CameraStatus s = camera->ReadCameraInfo()) return Abandon(*camera, s);
        const std::uint32_t masquerade = camera->ReturnMasqueradedModel();
        const bool final = masquerade == camera->GetModel();
        if (const CameraStatus s = camera->CloseCamera()) return Abandon(*camera, s);
        if (final) break;
        record.modelWord = masquerade << CorvantaFWCamera::m_cameraModelShift;
    }

    if (const CameraStatus s = camera->OpenCamera()) return Abandon(*camera, s);
    // A camera whose control block lacks fields (15) is still listed.
    if (const CameraStatus s = camera->SetupCamera(); s != kCamSuccess && s != kCamFeatureAbsent) {
        return Abandon(*camera, s);
    }
    // Its Bayer pipeline: ratio correction, then Bayer interpolation, set up
    // to the sensor size.
    camera->SetupBayerPipeline();
    if (const CameraStatus s = camera->CloseCamera()) return Abandon(*camera, s);
    out = std::move(camera);
    return kCamSuccess;
}

}  // namespace

const ModelTable& DefaultModelTable() { return kDefaultModels; }

std::shared_ptr<CorvantaFWCamera> MakeCameraForModel(const ModelTable& models,
                                                     const HALCamera& camera) {
    const auto row = std::find_if(models.classes.begin(), models.classes.end(),
                                  [&](const ModelClass& m) { return m.code == camera.modelWord; });
    return row != models.classes.end() ? row->make(camera) : models.other(camera);
}

CameraStatus ListFireWireCameras(CameraList& list, const ModelTable& models) {
    HALCamera* raw = nullptr;
    std::uint32_t count = 0;
    const HALStatus listed =
        HAL_CameraGetList(&raw, CorvantaFWCamera::m_cameraModelAddress,
                          CorvantaFWCamera::m_cameraModelAddressAlt, kMaxListedCameras, &count);
    if (listed != HAL_OK) return ReportHalFailure(listed);
    const std::unique_ptr<HALCamera, HalMemoryFree> records(raw);
    // At most the limit asked for, and nothing without an array.
    count = raw != nullptr ? std::min(count, kMaxListedCameras) : 0;

    for (std::uint32_t i = 0; i < count; ++i) {
        const HALCamera& record = records.get()[i];
        if ((record.inUseElsewhere & 0xFFu) != 0) continue;  // another process has it
        if (record.transport > HAL_TRANSPORT_FIREAPI) return kCamBadTransport;
        std::shared_ptr<CorvantaFWCamera> camera;
        if (const CameraStatus s = BuildCamera(record, models, camera)) return s;
        list.push_back(std::move(camera));
    }
    return kCamSuccess;
}

CameraStatus CvCamera::GetCameraList(CameraList& list) {
    if (const Enumerator& enumerate = InstalledEnumerator()) return enumerate(list);
    return ListFireWireCameras(list, DefaultModelTable());
}

}  // namespace CV
