// The FireWire camera's register picture: ReadCameraInfo, ReadRegisterSet and
// the answers drawn from the configuration block.
#include <algorithm>
#include <cstring>

#include "childdriver/fwcamera/control_fields.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/sensor_tables.h"
#include "childdriver/hal/hal_failure.h"

namespace CV {

namespace {

// Reads `count` quadlets at `address` into `out` (resized to count).
CameraStatus ReadQuadlets(const HALCamera& camera, std::uint32_t address, std::uint32_t count,
                          std::vector<std::uint32_t>& out) {
    // The read goes into a local vector that is moved to `out` only on success, so a failed read
    // leaves the caller's block as it was. A count of 0 skips the HAL call and still succeeds with
    // an empty `out`.
    std::vector<std::uint32_t> quadlets(count);
    if (count != 0) {
        const HALStatus status = HAL_CameraReadData(camera, address, quadlets.data(), count);
        if (status != HAL_OK) return ReportHalFailure(status);
    }
    out = std::move(quadlets);
    return kCamSuccess;
}

// Reads the single quadlet at the start of a block. ReadRegisterSet uses it to learn a block's
// length, and ReadCameraInfo uses it alone for the blocks of which it needs just the version.
CameraStatus ReadVersion(const HALCamera& camera, std::uint32_t address,
                         std::uint32_t& versionQuadlet) {
    const HALStatus status = HAL_CameraReadData(camera, address, &versionQuadlet, 1);
    if (status != HAL_OK) return ReportHalFailure(status);
    return kCamSuccess;
}

// Binning modes of a camera of an unknown model: 1, 2; from firmware 102 on
// also 4, then 8 where binning code 2 means 8x8, else 3.
constexpr std::uint32_t kFirmwareWithLargeBinning = 102;
// Gain model of a camera of an unknown model: the linear dB model.
constexpr std::int32_t kUnknownModelBoardType = 2;

}  // namespace

// Reads a block in two steps, because its length is known only once its version is. The second
// read starts at the same address, so block[0] is the version quadlet again and indices into the
// block count from its start.
CameraStatus CorvantaFWCamera::ReadRegisterSet(std::uint32_t address, regmap::LengthTable table,
                                               std::uint32_t& versionQuadlet,
                                               std::vector<std::uint32_t>& block) {
    // The test relies on kCamSuccess being zero: a nonzero status ends the method before `block`
    // is touched.
    if (const CameraStatus s = ReadVersion(CallRecord(), address, versionQuadlet)) return s;
    // The tables bound every length; an unknown version has none and reads nothing.
    const std::uint32_t length = regmap::CalculateRegisterLength(table, versionQuadlet);
    return ReadQuadlets(CallRecord(), address, length, block);
}

// Reads the camera's blocks in dependency order: the root directory first, since it holds the
// addresses of the others, then configuration, the versions of stream, command and control, and
// last the status block. The first failing read ends the sequence and its status is returned. The
// other methods answer from the m_info this leaves behind, so it has to run before them.
CameraStatus CorvantaFWCamera::ReadCameraInfo() {
    regmap::RegisterPicture picture;
    // Whatever was read stays decoded, also when a later read fails.
    auto decode = [&](CameraStatus status) {
        // The raw blocks are copied here, at the moment of return, while the versions are already
        // in `picture` because each read writes them through a reference. Every way out must
        // therefore pass through this lambda, or m_info would stay at its previous contents.
        picture.root = m_rootDirectory;
        picture.configuration = m_configuration;
        picture.status = m_status;
        m_info = regmap::DecodeCameraInfo(picture);
        return status;
    };

    if (CameraStatus s = ReadRegisterSet(m_registersAddress, regmap::kRootDirectoryLengths,
                                         picture.rootVersion, m_rootDirectory)) {
        return decode(s);
    }
    // The root is decoded on its own at this point because the following reads need its addresses;
    // DecodeCameraInfo runs only at the end.
    const regmap::RootDirectory root =
        regmap::DecodeRootDirectory(picture.rootVersion, m_rootDirectory);
    if (!root.complete) {
        // A directory of an unknown version names no blocks: the camera has
        // no register picture beyond it.
        m_configuration.clear();
        // Both blocks are emptied so that contents from an earlier read are not decoded together
        // with the new root directory.
        m_status.clear();
        return decode(kCamSuccess);
    }

    if (CameraStatus s = ReadRegisterSet(root.configurationAddress, regmap::kConfigurationLengths,
                                         picture.configurationVersion, m_configuration)) {
        return decode(s);
    }
    if (CameraStatus s = ReadVersion(CallRecord(), root.streamAddress, picture.streamVersion)) {
        return decode(s);
    }
    if (CameraStatus s = ReadVersion(CallRecord(), root.commandAddress, picture.commandVersion)) {
        return decode(s);
    }
    // The control block itself is not read: the camera set-up writes it.
    if (CameraStatus s = ReadVersion(CallRecord(), root.controlAddress, picture.controlVersion)) {
        return decode(s);
    }
    // The read is the argument of decode, so it has finished and filled m_status before decode
    // copies the members.
    return decode(ReadRegisterSet(root.statusAddress, regmap::kStatusLengths,
                                  picture.statusVersion, m_status));
}

// Tests the decoded configuration version against a.b, so the answer depends on the last
// ReadCameraInfo. The binning methods call it with 2, 2 before they look at the 8x8 flag.
bool CorvantaFWCamera::CheckConfigRegVersion(std::uint32_t a, std::uint32_t b) const {
    return regmap::CheckVersionAtLeast(m_info.configuration.version, a, b);
}

// ---- Identity -------------------------------------------------------------------------

const char* CorvantaFWCamera::GetCameraModelString() const { return "Unknown"; }

// Appends to `modes` without clearing it, so the caller supplies an empty vector if it wants only
// these. Firmware 101 gives 1, 2; firmware 102 gives 1, 2, 4, 8 if the 8x8 flag counts and 1, 2,
// 4, 3 if not.
void CorvantaFWCamera::GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const {
    modes.push_back(1);
    modes.push_back(2);
    if (GetFirmwareVersion() >= kFirmwareWithLargeBinning) {
        modes.push_back(4);
        // GetSymmetricalBinningMode uses the same condition to decode the binning code. Change
        // both together, or the list and the reported binning disagree.
        const bool eight = CheckConfigRegVersion(2, 2) && m_info.eightByEightBinning;
        modes.push_back(eight ? 8 : 3);
    }
}

std::int32_t CorvantaFWCamera::GetAnalogBoardType() const { return kUnknownModelBoardType; }

// The register field is a little-endian flag, so the answer is inverted: 0 means big endian.
// SetBigEndian writes it with the same inversion.
bool CorvantaFWCamera::OutputIsBigEndian() const {
    return ControlField(regmap::control::kLittleEndian) == 0;
}

// The text is built in the member buffer, which is why the method is not const. The returned
// pointer lives as long as the object, and its contents change when the buffer is filled again.
// The buffer must be at least as long as the text, since the copy takes its length from the text.
const char* CorvantaFWCamera::GetSerialNumberString() {
    const auto text = regmap::SerialNumberText(m_info, OutputIsBigEndian());
    std::copy(text.begin(), text.end(), m_textBuffer.begin());
    return m_textBuffer.data();
}

// ---- Sensor ---------------------------------------------------------------------------

const char* CorvantaFWCamera::GetCCDModelString() const {
    return regmap::SensorModelName(GetCCDModel());
}

// Describes the sensor alone: 1 for monochrome, 2 for Bayer, 0 for any other kind. GetImageFormat
// is the one that also considers binning and the colour wheel.
std::uint32_t CorvantaFWCamera::GetCCDImageFormat() const {
    switch (m_info.sensorKind) {
        case regmap::SensorKind::Monochrome:
            return 1;
        case regmap::SensorKind::Bayer:
            return 2;
        default:
            return 0;
    }
}

std::uint32_t CorvantaFWCamera::GetPixelSize() const {
    return regmap::SensorPixelPitch(GetCCDModel());
}

std::uint32_t CorvantaFWCamera::GetFullWellCapacity() const {
    return regmap::SensorFullWellCapacity(GetCCDModel());
}

// Gives 0 when there is no ROI for the binning. SetROIWidth and GetImageWidth use the result as an
// upper limit, so a 0 here becomes a width of 0 there.
std::uint32_t CorvantaFWCamera::GetMaxCCDWidthForBinningMode(std::uint32_t binning) const {
    const auto roi = regmap::MaxRoiForBinning(m_info, binning);
    return roi ? roi->width : 0;
}

std::uint32_t CorvantaFWCamera::GetMaxCCDHeightForBinningMode(std::uint32_t binning) const {
    const auto roi = regmap::MaxRoiForBinning(m_info, binning);
    return roi ? roi->height : 0;
}

std::uint32_t CorvantaFWCamera::GetEMGainDefaultWithFlip() const {
    return regmap::EMGainDefaultWithFlip(m_info);
}

// ---- Capabilities ---------------------------------------------------------------------

bool CorvantaFWCamera::IsRegulatedCoolingAvailable() const {
    // The capability flags come from the decoded register picture, not from a fresh read. Getters
    // and setters of the optional features ask these methods first, so a changed answer here
    // affects both.
    return m_info.capabilities.regulatedCooling;
}
bool CorvantaFWCamera::IsFanControlAvailable() const { return m_info.capabilities.fanControl; }
bool CorvantaFWCamera::IsHighSensitivityModeAvailable() const {
    return m_info.capabilities.highSensitivityMode;
}
bool CorvantaFWCamera::IsBlackoutModeAvailable() const { return m_info.capabilities.blackoutMode; }
bool CorvantaFWCamera::IsShutterCloseDelayAvailable() const {
    return m_info.capabilities.shutterCloseDelay;
}
bool CorvantaFWCamera::IsEMGainAvailable() const { return m_info.capabilities.emGain; }
bool CorvantaFWCamera::IsDitherControlAvailable() const {
    return m_info.capabilities.ditherControl;
}
bool CorvantaFWCamera::IsHighGainModeAvailable() const { return m_info.capabilities.highGainMode; }
bool CorvantaFWCamera::IsVClockControlAvailable() const {
    return m_info.capabilities.vClockControl;
}
bool CorvantaFWCamera::IsDualChannelSupported() const { return m_info.capabilities.dualChannel; }

}  // namespace CV
