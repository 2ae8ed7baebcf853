/*
 * Builds camera descriptions for tests and gives them the state of the fake driver that serves
 * them. FakeState loads the fake's library on the first call and hands out the same object on
 * later ones. Camera returns a plain value, filled from a table of info items and a run of Support
 * calls, and does not touch that shared state.
 */
#include "capture/tests/table_cameras.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "capture/camera_session.h"

namespace orva::capture::testing {

using fakechild::CameraState;
using fakechild::TableCamera;
using fakechild::TableParam;

// The fake in the EM child's place beside this program, kept loaded so its
// state outlives the layer's loads and releases.
CameraState& FakeState() {
    // The initializer of a function-local static runs once, also with several threads calling, so
    // later calls skip the load and return the same state.
    static CameraState* state = [] {
        // The address of this function leads dladdr to the binary that contains it, whose folder
        // is then searched for the library.
        Dl_info info{};
        ::dladdr(reinterpret_cast<void*>(&FakeState), &info);
        const auto path =
            std::filesystem::path(info.dli_fname).parent_path() / "libOrvaEMChildDriver.so";
        // The handle is dropped without a dlclose. dlopen counts its users, so other loads and
        // closes of the same file cannot bring the count to zero.
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) std::abort();
        auto* fn = reinterpret_cast<fakechild::CameraStateFn*>(
            ::dlsym(lib, fakechild::kCameraStateExport));
        return fn();
    }();
    return *state;
}

// Calls without a range store 0 for both ends, even with a value such as 1000. The sparse list is
// left as it was.
void Support(TableCamera& c, std::uint32_t slot, std::uint64_t value, std::uint64_t minimum,
             std::uint64_t maximum) {
    TableParam& p = c.params[slot];
    p.supported = 1;
    p.value = value;
    p.defaultValue = value;
    p.minimum = minimum;
    p.maximum = maximum;
}

// A table camera of a type, with a 1000 x 1000 16-bit monochrome sensor.
TableCamera Camera(std::uint32_t type, std::uint32_t uniqueId) {
    // Zeroing leaves what is not set below marked as unsupported.
    TableCamera c{};
    c.cameraType = type;
    c.uniqueId = uniqueId;
    const std::pair<Orva_Info, std::uint32_t> info[] = {
        {cvinfSerialNumber, uniqueId},
        {cvinfHardwareVersion, 2},
        {cvinfFirmwareVersion, 3},
        {cvinfCcd, 6},
        {cvinfBitDepth, 16},
        {cvinfCooled, 5},
        {7, 0},
        {cvinfImageWidth, 1000},
        {cvinfImageHeight, 1000},
        {cvinfCcdType, 0},
        {cvinfCcdWidth, 1000},
        {cvinfCcdHeight, 1000},
        {cvinfFirmwareBuild, 9},
        {cvinfAsymmetricalBinning, 0},
    };
    // The info id is the index into both arrays. The separate flag tells a supported item whose
    // value is 0, such as cvinfCcdType, from an absent one.
    for (const auto& [key, value] : info) {
        c.infoSupported[key] = 1;
        c.info[key] = value;
    }
    using fakechild::Slot32;
    using fakechild::Slot64;
    using fakechild::SlotS32;
    Support(c, Slot32(cvprmGain), 1, 0, 100);
    Support(c, Slot32(cvprmOffset), 10, 0, 100);
    Support(c, Slot32(cvprmBinning), 1, 1, 8);
    Support(c, Slot32(cvprmReadoutSpeed), 2, 0, 3);
    // The range is 0 to 3 but the list names 0, 1 and 2, so 3 lies in the range without being
    // listed.
    c.params[Slot32(cvprmReadoutSpeed)].sparseCount = 3;
    c.params[Slot32(cvprmReadoutSpeed)].sparse[0] = 0;
    c.params[Slot32(cvprmReadoutSpeed)].sparse[1] = 1;
    c.params[Slot32(cvprmReadoutSpeed)].sparse[2] = 2;
    Support(c, Slot32(cvprmImageFormat), cvfmtMono16, 0, 12);
    Support(c, Slot32(cvprmRoiX), 0);
    Support(c, Slot32(cvprmRoiY), 0);
    Support(c, Slot32(cvprmRoiWidth), 1000);
    Support(c, Slot32(cvprmRoiHeight), 1000);
    Support(c, Slot32(kParamDoubleShot), 0);
    Support(c, Slot32(cvprmTriggerDelay), 0);
    Support(c, Slot32(cvprmReadoutPort), 0, 0, 1);
    Support(c, Slot32(cvprmEMGain), 5, 0, 255);
    Support(c, SlotS32(cvprmS32AbsoluteOffset), 0);
    Support(c, Slot64(cvprm64Exposure), 10000, 0, 100000000);
    Support(c, Slot64(cvprm64ExposureRed), 10000, 0, 100000000);
    Support(c, Slot64(cvprm64ExposureBlue), 10000, 0, 100000000);
    return c;
}

}  // namespace orva::capture::testing
