// The FireWire camera: a CvCamera reached through the HAL, with its picture of
// the camera's register map.
//
// The object keeps a copy of its camera's HALCamera record and passes it to
// every HAL camera call. ReadCameraInfo reads the root directory, the
// configuration and status blocks and the versions of the other blocks; the
// getters below answer from those copies and never touch the bus.
//
// The camera is also the CvFilterCamera its frames name: the filters call
// back through that interface, which the getters and setters below serve.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/camera/cv_image_received.h"
#include "childdriver/filters/cv_filter_camera.h"
#include "childdriver/fwcamera/camera_info.h"
#include "childdriver/fwcamera/control_fields.h"
#include "childdriver/fwcamera/fw_frame_queue.h"
#include "childdriver/fwcamera/fw_stream_format.h"
#include "childdriver/fwcamera/norm_gain_model.h"
#include "childdriver/fwcamera/packet_rules.h"
#include "childdriver/fwcamera/register_map.h"
#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_condition_holder.h"
#include "childdriver/hal/hal_lock.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/image/cv_image_pipeline.h"
#include "childdriver/image/cv_image_pool.h"
#include "platform/sys/checked_mutex.h"

namespace CV {

class CorvantaFWCamera : public CvCamera, public CvFilterCamera {
public:
    // Waits for the threads a close from their own callback left ending.
    void WaitForEndingThreads() override;
    // Camera addresses and values of the register map, under the names the
    // camera layer uses.
    static constexpr std::uint32_t m_registersAddress = regmap::kRegistersAddress;
    static constexpr std::uint32_t m_cameraModelAddress = regmap::kCameraModelAddress;
    static constexpr std::uint32_t m_cameraModelAddressAlt = regmap::kCameraModelAddressAlt;
    static constexpr unsigned m_cameraModelShift = regmap::kCameraModelShift;
    static constexpr std::uint32_t m_asyncWriteAddressLow = regmap::kAsyncWriteAddressLow;
    static constexpr std::uint32_t m_asyncWriteAddressLength = regmap::kAsyncWriteAddressLength;
    static constexpr std::uint32_t m_bulkDataControlOffset = regmap::kBulkDataControlOffset;
    // Payload the camera connects with; the listing connects with none.
    static constexpr std::uint16_t kConnectPayloadBytes = 100;

    // Builds the camera of a listed record. The open flag starts as the
    // record's in-use-elsewhere byte.
    explicit CorvantaFWCamera(const HALCamera& camera);
    // Disconnects a camera still connected, so that no connection outlives
    // its object.
    ~CorvantaFWCamera() override;

    // ---- Open and close -------------------------------------------------------

    // Connects the camera. A camera held by another process is marked open
    // without exclusive access and answers 1.
    CameraStatus OpenCamera() override;
    // Disconnects the camera; a closed camera answers 0 at once.
    CameraStatus CloseCamera() override;
    bool IsCameraOpen() const override { return m_isOpen; }

    // ---- Streaming --------------------------------------------------------------

    bool IsCameraStreaming() const override { return m_streaming.load(); }
    CameraStatus StopStreamingImages() override;

    // ---- Threads and frames (fw_camera_threads.cpp, fw_camera_stream.cpp) ----

    // Starts the stream: bandwidth, a new parameter-set number, the commit,
    // then the transport's stream. The callbacks and the user data stay
    // saved until the next start. 0 at once when streaming already.
    CameraStatus StartStreamingImages(CvImageReceivedCallback imageReceived,
                                              CvExposeDoneCallback exposeDone,
                                              bool externalBuffers, void* userData) override;
    // One frame: *image receives a pooled image, which the caller gives back
    // with FreeImage. 21 when the wait
    // ended without an image (Abort), 9 on time-out.
    CameraStatus GetOneImage(CvExImage** image) override;
    CvImagePipeline* GetBayerPipeline() override { return CvCamera::GetBayerPipeline(); }
    // Wakes a waiting GetOneImage and refuses the next frame start.
    CameraStatus Abort() override;
    // Gives an image back: one of this (or any) camera's pool goes back to
    // its pool, buffer and all; any other image is deleted.
    void FreeImage(CvExImage* image) override;
    // What the camera's image pool has done (tests and benchmarks).
    CvImagePool::Counts ImagePoolCounts() const { return m_imagePool->GetCounts(); }
    // 17 when not streaming, 22 unless the trigger mode is software (5).
    CameraStatus SoftwareTrigger() override;
    // Raises the parameter-set number: frames exposed before are discarded.
    CameraStatus IgnoreNextFrame();
    // Stops a running stream for a setting that changes the frame format and
    // notes that the next commit restarts it.
    void TurnOffStreaming();
    void SetStreamingCallback(CvImageReceivedCallback imageReceived, void* userData);
    // Starts streaming again with the callbacks, external-buffers flag and
    // user data of the last start (the commit after a format change).
    CameraStatus RestartStreaming();
    // A descriptor holds a frame of the current format that the transport did
    // not refuse.
    bool IsFrameValid(const tStFrameInfo* frame) const;
    // The frame format of the current settings, from the getters.
    StreamFormat CurrentStreamFormat() const;

    // ---- Register picture -------------------------------------------------------

    CameraStatus ReadCameraInfo() override;
    // Reads the version quadlet at `address` and then the whole block of that
    // version's length into `block` (replacing it); 0 or the mapped HAL status.
    CameraStatus ReadRegisterSet(std::uint32_t address, regmap::LengthTable table,
                                 std::uint32_t& versionQuadlet, std::vector<std::uint32_t>& block);
    // True when the configuration block's version is at least a.b.
    bool CheckConfigRegVersion(std::uint32_t a, std::uint32_t b) const;
    const regmap::CameraInfo& Info() const { return m_info; }
    // Factory register access to the window of regmap::kFactoryWindowBlock:
    // type 2 reads `count` quadlets from the window's start into `quadlets`,
    // type 3 writes them there when `checkWord` is their
    // regmap::FactoryCheckWord. 1, with nothing transferred, for any other
    // type, for more quadlets than the window holds, for no buffer with a
    // non-zero count and for a check word that does not match; a count of 0
    // transfers nothing and answers 0; otherwise 0 or the mapped HAL status.
    virtual CameraStatus SetReserved0(std::uint32_t type, std::uint32_t* quadlets,
                                      std::uint32_t count, std::uint32_t checkWord);
    const HALCamera& HalCamera() const { return m_halCamera; }
    // The record handed to a HAL call that takes it by value: the camera's
    // identity and connection without the slot size, which a bandwidth change
    // on a streaming start rewrites while other threads (a settings page's
    // poll, the streaming loop) read or write registers.
    HALCamera CallRecord() const {
        HALCamera r{};
        r.index = m_halCamera.index;
        r.transport = m_halCamera.transport;
        r.inUseElsewhere = m_halCamera.inUseElsewhere;
        r.modelWord = m_halCamera.modelWord;
        r.transportState = m_halCamera.transportState;
        return r;
    }

    // ---- Identity -----------------------------------------------------------------

    std::uint32_t GetModel() const override { return m_info.model; }
    std::uint64_t GetUniqueID() const override { return m_info.uniqueId; }
    // Every model class has its own text, binning modes and board type; the
    // base answers as a camera of an unknown model.
    const char* GetCameraModelString() const override;
    virtual void GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const;
    virtual std::int32_t GetAnalogBoardType() const;

    virtual std::uint32_t GetFirmwareVersion() const { return m_info.firmwareVersion; }
    virtual std::uint32_t GetFirmwareBuildNumber() const { return m_info.firmwareBuildNumber; }
    virtual std::uint32_t GetHardwareVersion() const { return m_info.hardwareVersion; }
    virtual std::uint32_t GetHardwareProfile() const { return m_info.hardwareProfile; }
    // The 28-byte serial-number text and its terminating zero; the bytes of
    // each quadlet are reversed unless the output is big-endian.
    virtual const char* GetSerialNumberString();
    virtual std::uint32_t GetIntensifierModel() const { return m_info.intensifierModel; }
    virtual std::uint32_t GetStreamingVersion() const { return m_info.streamingVersion; }

    // ---- Sensor ---------------------------------------------------------------------

    std::uint32_t GetCCDWidth() const override { return m_info.sensorWidth; }
    std::uint32_t GetCCDHeight() const override { return m_info.sensorHeight; }
    virtual std::uint32_t GetCCDModel() const { return m_info.sensorModel; }
    virtual const char* GetCCDModelString() const;
    // 1 monochrome, 2 Bayer colour, 0 no sensor kind.
    virtual std::uint32_t GetCCDImageFormat() const;
    virtual std::uint32_t GetPixelSize() const;
    virtual std::uint32_t GetDistanceBetweenPixels() const { return GetPixelSize(); }
    virtual std::uint32_t GetFullWellCapacity() const;
    virtual std::uint32_t GetMaxBitDepth() const { return m_info.maxBitDepth; }
    // Largest ROI width / height at a binning factor (1, 2, 3, 4 or 8); 0 for others.
    virtual std::uint32_t GetMaxCCDWidthForBinningMode(std::uint32_t binning) const;
    virtual std::uint32_t GetMaxCCDHeightForBinningMode(std::uint32_t binning) const;

    // ---- Limits and defaults of the configuration block ----------------------------------

    virtual std::uint64_t GetMinExposure() const { return m_info.minExposureNs; }
    virtual std::uint64_t GetMaxExposure() const { return m_info.maxExposureNs; }
    virtual std::uint32_t GetExposureResolution() const { return m_info.exposureResolution; }
    virtual std::uint32_t GetGainDefault() const { return m_info.gainDefault; }
    virtual std::uint32_t GetGainMin() const { return m_info.gainMin; }
    virtual std::uint32_t GetGainMax() const { return m_info.gainMax; }
    virtual std::uint32_t GetGainOffsetDefault() const { return m_info.gainOffsetDefault; }
    virtual std::uint32_t GetOffsetDefault() const { return m_info.gainOffsetDefault; }
    virtual std::uint32_t GetOffsetMin() const { return m_info.offsetMin; }
    virtual std::uint32_t GetOffsetMax() const { return m_info.offsetMax; }
    virtual std::uint32_t GetTriggerDelayMin() const { return m_info.triggerDelayMin; }
    virtual std::uint32_t GetTriggerDelayMax() const { return m_info.triggerDelayMax; }
    virtual std::uint32_t GetTriggerDelayResolution() const {
        return m_info.triggerDelayResolution;
    }
    std::uint32_t GetRGBFilterDefaultDelays() const { return m_info.rgbFilterDefaultDelays; }
    std::uint32_t GetEMGainDefaultWithFlip() const;

    // ---- Capabilities -----------------------------------------------------------------

    virtual bool IsCoolerAvailable() const { return m_info.coolerPresent; }
    virtual bool IsRegulatedCoolingAvailable() const;
    virtual bool IsFanControlAvailable() const;
    virtual bool IsHighSensitivityModeAvailable() const;
    virtual bool IsBlackoutModeAvailable() const;
    virtual bool IsShutterCloseDelayAvailable() const;
    virtual bool IsEMGainAvailable() const;
    virtual bool IsDitherControlAvailable() const;
    virtual bool IsHighGainModeAvailable() const;
    virtual bool IsVClockControlAvailable() const;
    virtual bool IsDualChannelSupported() const;
    virtual bool IsDoubleShotSupported() const { return m_info.doubleShotSupported; }
    virtual bool IsTweekingRegisterSupported() const { return m_info.tweakRegistersSupported; }
    // The colour wheel needs a monochrome sensor.
    virtual bool IsRGBFilterSupported() const { return GetCCDImageFormat() == 1; }
    virtual bool IsSymmetricalBinningSupported() const { return true; }
    virtual bool IsSyncBSupported() const { return true; }
    virtual bool IsRTVModeSupported() const { return false; }
    virtual bool IsVerticalBinningSupported() const { return false; }
    virtual bool IsHorizontalBinningSupported() const { return false; }
    virtual bool IsIntensifierAvailable() const { return false; }
    virtual bool IsTriggerDelayAvialable() const { return false; }

    // ---- Settings of the control shadow (fw_camera_settings.cpp) -------------------

    virtual std::uint32_t GetROIX() const;
    virtual std::uint32_t GetROIY() const;
    virtual std::uint32_t GetROIWidth() const;
    virtual std::uint32_t GetROIHeight() const;
    virtual std::uint32_t GetBitDepth() const;
    virtual std::uint32_t GetPSN() const;
    virtual std::uint64_t GetExposure() const;
    virtual std::uint64_t GetRGBFilterRedExposure() const;
    virtual std::uint64_t GetRGBFilterBlueExposure() const;
    // 1 monochrome, 2 Bayer, 3 colour-wheel image, 0 none.
    virtual std::uint32_t GetImageFormat() const;
    virtual bool GetCoolerStatus() const;
    // No separate horizontal or vertical binning: the lists are emptied.
    virtual void GetHorizontalBinningModes(std::vector<std::uint32_t>& modes) const;
    virtual void GetVerticalBinningModes(std::vector<std::uint32_t>& modes) const;
    virtual std::uint32_t GetSymmetricalBinningMode() const;
    virtual std::uint32_t GetHorizontalBinningMode() const { return GetSymmetricalBinningMode(); }
    virtual std::uint32_t GetVerticalBinningMode() const { return GetSymmetricalBinningMode(); }
    virtual bool GetRGBFilterCycleMode() const;
    virtual float GetReadoutFrequencyDefault() const { return GetReadoutFrequencyMax(); }
    virtual float GetReadoutFrequency() const;
    virtual float GetReadoutFrequencyMin() const;
    virtual float GetReadoutFrequencyMax() const;
    virtual void GetReadoutFrequencyModes(std::vector<float>& modes) const;
    virtual std::uint32_t GetImageWidth() const;
    virtual std::uint32_t GetImageHeight() const;
    virtual std::uint32_t GetImageSize() const;
    virtual bool GetBigEndian() const { return OutputIsBigEndian(); }
    virtual std::uint32_t GetCompression() const;
    virtual bool GetRTVMode() const { return false; }
    virtual std::uint32_t GetOffset() const;
    virtual std::int32_t GetAbsoluteOffset() const;
    virtual std::int32_t GetAbsoluteOffsetDefault() const { return 0; }
    virtual std::int32_t GetAbsoluteOffsetMin() const;
    virtual std::int32_t GetAbsoluteOffsetMax() const;
    virtual std::uint32_t GetTriggerMode() const;
    virtual std::uint32_t GetSyncBMode() const;
    virtual void GetSyncBModes(std::vector<std::uint32_t>& modes) const;
    virtual void GetTriggerModes(std::vector<std::uint32_t>& modes) const;
    virtual std::uint32_t GetTriggerDelay() const;
    virtual std::uint32_t GetFanSpeed() const;
    virtual bool GetBlackoutMode() const;
    virtual bool GetHighSensitivityMode() const;
    virtual std::int32_t GetMinRegulatedCoolingTemp() const;
    virtual std::int32_t GetMaxRegulatedCoolingTemp() const;
    // Reads the status block again.
    virtual bool GetRegulatedCoolingTemperatureLock();
    virtual std::int32_t GetRegulatedCoolingTemperature() const;
    virtual std::uint32_t GetRGBFilterStartColour() const;
    virtual bool GetDoubleShotMode() const;
    virtual std::uint32_t GetEMGain() const;
    virtual std::uint32_t GetEMGainDefault() const;
    virtual std::uint32_t GetEMGainMin() const;
    virtual std::uint32_t GetEMGainMax() const;
    virtual bool GetDitherMode() const;
    virtual bool GetHighGainMode() const;
    virtual bool GetDitherModeDefault() const;
    virtual bool GetHighGainModeDefault() const;
    virtual std::uint32_t GetChan1CalibrationGainDefault() const;
    virtual std::uint32_t GetChan1CalibrationGain() const;
    virtual std::uint32_t GetVClockPeriodDefault() const;
    virtual std::uint32_t GetVClockPeriodMin() const;
    virtual std::uint32_t GetVClockPeriodMax() const;
    virtual std::uint32_t GetVClockPeriod() const;
    virtual std::uint32_t GetVClockFrequencyResolution() const;
    virtual std::uint64_t GetDefaultExposure() const { return kDefaultExposureNs; }
    virtual std::uint32_t GetShutterCloseDelay() const;
    virtual std::uint32_t GetShutterCloseDelayDefault() const;
    virtual std::uint32_t GetShutterCloseDelayMin() const { return 0; }
    virtual std::uint32_t GetShutterCloseDelayMax() const;
    virtual std::uint32_t GetROIMaxWidthForBinningMode(std::uint32_t binning) const {
        return GetMaxCCDWidthForBinningMode(binning);
    }
    virtual std::uint32_t GetROIMaxHeightForBinningMode(std::uint32_t binning) const {
        return GetMaxCCDHeightForBinningMode(binning);
    }
    virtual std::uint32_t GetROIMaxWidthForRTVMode() const { return 1; }
    virtual std::uint32_t GetROIMaxHeightForRTVMode() const { return 1; }
    virtual std::uint32_t GetSubCpDefAd() const;
    virtual std::uint32_t GetResetVhDefAd() const;
    virtual std::uint32_t GetV1VmDefAd() const;
    virtual std::uint32_t GetV2VmDefAd() const;
    virtual std::uint32_t GetV3VmDefAd() const;
    virtual std::uint32_t GetV4VmDefAd() const;
    virtual std::uint32_t GetMiscCtrlDefAd() const;
    std::uint32_t GetSubDefAd() const { return m_info.subDefault; }
    virtual bool IsReadoutPortSupported() const { return false; }
    virtual std::uint32_t GetReadoutPort() const { return 0; }
    virtual bool IsInterlaced() const { return false; }
    // Intensifier gains: the FireWire camera base has none.
    virtual std::uint32_t GetNormalizedIntensifierGain() const { return 0; }
    virtual std::uint32_t GetNormalizedIntensifierGainMin() const { return 0; }
    virtual std::uint32_t GetNormalizedIntensifierGainMax() const { return 0; }
    virtual std::int32_t GetNormalizedIntensifierGaindBResolution() const { return 0; }
    virtual std::int32_t GetNormalizedIntensifierGainSignificantFigures() const { return 0; }
    virtual std::int32_t GetNormalizedIntensifierGaindB() const { return 0; }
    virtual std::int32_t GetNormalizedIntensifierGaindBMin() const { return 0; }
    virtual std::int32_t GetNormalizedIntensifierGaindBMax() const { return 0; }
    virtual std::uint32_t GetIntensifierGain() const { return 0; }
    virtual std::uint32_t GetIntensifierGainMin() const { return 0; }
    virtual std::uint32_t GetIntensifierGainMax() const { return 0; }

    // ---- Gain and offset (fw_camera_gain.cpp) --------------------------------------

    virtual std::uint32_t GetGain() const;
    virtual std::uint32_t GetNormalizedGain() const;
    virtual double GetNormalizedGainDefault() const { return 1.0; }
    virtual double GetNormalizedGainMin() const;
    virtual double GetNormalizedGainMax() const;
    virtual std::int32_t GetNormalizedGaindB() const;
    virtual std::int32_t GetNormalizedGaindBMin() const { return m_normGain.dBMinimum; }
    virtual std::int32_t GetNormalizedGaindBMax() const { return m_normGain.dBMaximum; }
    virtual std::int32_t GetNormalizedGaindBResolution() const { return m_normGain.dBResolution; }
    virtual std::int32_t GetNormalizedGainSignificantFigures() const {
        return m_normGain.significantFigures;
    }
    virtual std::uint32_t GetGainDACRange() const { return kGainDACRange; }
    virtual double GetNormalizedGaindBDR() const;
    virtual std::int32_t GetNormalizedGaindBRes() const { return kNormalizedGaindBRes; }

    virtual std::uint32_t ConvertGainToNormGain(std::uint32_t code) const;
    virtual std::int32_t ConvertGainToNormGaindB(std::uint32_t code) const;
    virtual std::uint32_t ConvertNormGainToGain(std::uint32_t value) const;
    virtual std::int32_t ConvertNormGainToNormGaindB(std::uint32_t value) const;
    virtual std::uint32_t ConvertNormGaindBToGain(std::int32_t normdB) const;
    virtual std::uint32_t ConvertNormGaindBToNormGain(std::int32_t normdB) const;
    virtual std::int32_t RoundNormGaindB(std::int32_t normdB) const;
    virtual std::int32_t ConvertOffsetToAbsoluteOffset(std::uint32_t offset) const;
    virtual std::uint32_t ConvertAbsoluteOffsetToOffset(std::int32_t value) const;

    virtual CameraStatus SetGain(std::uint32_t code);
    virtual CameraStatus SetNormalizedGain(std::uint32_t value);
    virtual CameraStatus SetNormalizedGaindB(std::int32_t normdB);
    virtual CameraStatus SetOffset(std::uint32_t offset);
    virtual CameraStatus SetAbsoluteOffset(std::int32_t value);
    // Fills the gain model from the configuration block; 0, or 2 when the
    // camera's gain limits give no usable model.
    CameraStatus SetupNormalizedGain();
    const NormGainModel& GainModel() const { return m_normGain; }

    // ---- Setters (fw_camera_setters.cpp) --------------------------------------------
    //
    // A setter returns 0 at once when the value is the current one, 15 when
    // the camera lacks the feature (or the control block is too short to hold
    // the field), else changes the control shadow and writes that quadlet;
    // the camera applies it at the next UpdateSettingsOnCamera.

    virtual CameraStatus SetReadoutPort(std::uint32_t) { return kCamFeatureAbsent; }
    virtual CameraStatus SetROI(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                std::uint32_t height);
    CameraStatus SetROIX(std::uint32_t x);
    CameraStatus SetROIY(std::uint32_t y);
    CameraStatus SetROIWidth(std::uint32_t width);
    CameraStatus SetROIHeight(std::uint32_t height);
    virtual CameraStatus SetBigEndian(bool bigEndian);
    virtual CameraStatus SetCompression(std::uint32_t value);
    virtual CameraStatus SetReadoutFrequency(float mhz);
    virtual CameraStatus SetBitDepth(std::uint32_t bits);
    virtual CameraStatus SetExposure(std::uint64_t ns);
    virtual CameraStatus SetRGBFilterRedExposure(std::uint64_t ns);
    virtual CameraStatus SetRGBFilterBlueExposure(std::uint64_t ns);
    virtual CameraStatus SetNormalizedIntensifierGain(std::uint32_t) { return kCamFeatureAbsent; }
    virtual CameraStatus SetCoolerStatus(bool on);
    virtual CameraStatus SetSymmetricalBinning(std::uint32_t binning);
    virtual CameraStatus SetVerticalBinning(std::uint32_t) { return kCamFeatureAbsent; }
    virtual CameraStatus SetRTVMode(bool) { return kCamFeatureAbsent; }
    virtual CameraStatus SetRGBFilterCycle(bool on);
    virtual CameraStatus SetRGBFilterActive(bool on);
    virtual CameraStatus SetTriggerMode(std::uint32_t mode);
    virtual CameraStatus SetSyncBMode(std::uint32_t mode);
    virtual CameraStatus SetFanSpeed(std::uint32_t speed);
    virtual CameraStatus SetBlackoutMode(bool on);
    virtual CameraStatus SetHighSensitivityMode(bool on);
    virtual CameraStatus SetRegulatedCoolingTemp(std::int32_t degrees);
    virtual CameraStatus SetRGBFilterStartColour(std::uint32_t colour);
    virtual CameraStatus SetShutterCloseDelay(std::uint32_t delay);
    virtual CameraStatus SetDoubleShotMode(bool on);
    virtual CameraStatus SetChan1CalibrationGain(std::uint32_t value);
    virtual CameraStatus SetDither(bool on);
    virtual CameraStatus SetHighGainMode(bool on);
    virtual CameraStatus SetVClockPeriod(std::uint32_t period);
    virtual CameraStatus SetEMGain(std::uint32_t gain);
    virtual CameraStatus SetSubCpAd(std::uint32_t value);
    virtual CameraStatus SetSubAd(std::uint32_t value);
    virtual CameraStatus SetResetVhAd(std::uint32_t value);
    virtual CameraStatus SetV1VmAd(std::uint32_t value);
    virtual CameraStatus SetV2VmAd(std::uint32_t value);
    virtual CameraStatus SetV3VmAd(std::uint32_t value);
    virtual CameraStatus SetV4VmAd(std::uint32_t value);
    virtual CameraStatus SetMiscCtrlAd(std::uint32_t value);
    virtual CameraStatus SetPSN(std::uint32_t number);
    virtual CameraStatus SetRGBFilterDelays(std::uint32_t value);
    virtual CameraStatus SetupNormalizedIntensifiedGain() { return kCamSuccess; }

    // ---- Set-up and commit (fw_camera_setup.cpp) -----------------------------------

    CameraStatus SetupCamera() override;
    // Writes the complete default state and commits it.
    CameraStatus SetupControlRegisters(std::uint32_t controlAddress, regmap::LengthTable table,
                                       std::uint32_t versionQuadlet);
    CameraStatus UpdateSettingsOnCamera() override;

    // ---- Packet size and bandwidth (fw_camera_packet.cpp) ----------------------------

    // A code that takes the binning's place in bandwidth requests.
    virtual std::uint16_t GetTagCode() const { return 1; }
    virtual std::uint32_t GetMaxPacketSize() const;
    virtual CameraStatus SetMaxPacketSize(std::uint32_t size);
    // Bytes per packet for binning, bit depth and readout frequency.
    virtual std::uint16_t CalculateRequiredPacketSize(std::uint16_t binning, std::uint16_t bitDepth,
                                                      float mhz);
    // Bytes per packet for the current settings; with `clamp`, at most the
    // largest packet of the connection.
    virtual std::uint16_t CalculateRequiredPacketSize(bool clamp);
    // Lowers *mhz where the connection cannot carry binning, bit depth and
    // frequency, and writes the lowered frequency; 0 or that write's status.
    CameraStatus AdjustSettingsForMaxPacketSize(std::uint32_t binning, std::uint16_t bitDepth,
                                                float* mhz);
    virtual CameraStatus ReallocateBandwidth(std::uint16_t size);

    // ---- Host window for camera writes ------------------------------------------------

    // Sends the bytes a camera wrote into the host window to the debugger output.
    static void CameraAsyncWriteCallback(const std::uint8_t* bytes, std::uint32_t length);
    // Debug dump of the control shadow to the debugger output: its length, then
    // every quadlet in hex. A shadow of no quadlets prints none.
    void PrintOutControlRegisters() const;

    static constexpr std::uint64_t kDefaultExposureNs = 16'384'000;
    static constexpr std::uint32_t kGainDACRange = 4096;
    static constexpr std::int32_t kNormalizedGaindBRes = 10000;

protected:
    // Changes a field in the control shadow and writes its quadlet. 15, with
    // nothing changed or written, when the shadow is too short for the field.
    // A failed write restores the quadlet, so a retry of the same value
    // reaches the camera.
    CameraStatus WriteControlField(regmap::ControlField field, std::uint32_t value);
    std::uint32_t ControlField(regmap::ControlField field) const {
        if (field.quadlet >= m_controlShadow.size()) return 0;
        return field.bits.Extract(ShadowQuadlet(field.quadlet));
    }
    // The setters write the shadow on whichever thread applies settings (the
    // camera's own threads too, for queued settings) while the streaming
    // thread reads it: each quadlet is read and written as one atomic word.
    std::uint32_t ShadowQuadlet(std::uint32_t index) const {
        return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(m_controlShadow[index]))
            .load(std::memory_order_relaxed);
    }
    // Writes 1 to the command block's apply register.
    CameraStatus WriteCommandGo();
    // Before a change of the frame's geometry or format: stops streaming and
    // marks it for a restart at the next commit.
    CameraStatus StopStreamingForChange();
    // Writes the readout code of a frequency, without the packet-size rules.
    CameraStatus WriteReadoutFrequency(float mhz);
    // Writes a 64-bit exposure to the high and low exposure quadlets.
    CameraStatus WriteExposure(regmap::ControlField high, regmap::ControlField low,
                               std::uint64_t ns);
    std::uint64_t ReadExposure(regmap::ControlField high, regmap::ControlField low) const;
    // Reads the configuration block again and decodes it.
    CameraStatus RereadConfiguration();
    // Writes a tweak register: 1 on cameras without them.
    CameraStatus WriteTweakRegister(regmap::ControlField field, std::uint32_t value);
    // True from control block 2.3 on.
    bool HasPacketSizeRegister() const;
    // The connection's largest packet and speed as the HAL reports them.
    packet::Connection QueryConnection() const;
    bool ControlMajorIs1() const { return m_info.control.version.major == 1; }

    // True while big-endian sample output is selected (control quadlet 1 bit 2
    // clear). The control shadow is empty until the camera is set up.
    bool OutputIsBigEndian() const;

    HALCamera m_halCamera;
    regmap::CameraInfo m_info;
    // Copies of the root directory, the configuration block and the status
    // block as last read, each starting with its version quadlet.
    std::vector<std::uint32_t> m_rootDirectory;
    std::vector<std::uint32_t> m_configuration;
    std::vector<std::uint32_t> m_status;
    // Shadow of the control block; created by the camera set-up.
    std::vector<std::uint32_t> m_controlShadow;
    // Read by the streaming and transport threads.
    std::atomic<bool> m_streaming{false};
    NormGainModel m_normGain;
    // Set by a change that stopped streaming; the commit restarts it.
    bool m_restartStreaming = false;
    // Set when the misc-control tweak register changed; the commit reads the
    // configuration block again.
    bool m_miscCtrlChanged = false;
    bool m_bigEndianImage = false;
    // Serialises parameter-set numbers, the commit, stream start and stop,
    // abort and the number read for a new frame.
    orva::sys::CheckedMutex m_settingsLock;

    // The other locks of the camera (HAL semaphores used as locks; none is
    // recursive).
    HalSemaphoreHolder m_singleGrabLock;
    HalSemaphoreHolder m_allocationLock;
    HalSemaphoreHolder m_frameQueueLock;
    HalSemaphoreHolder m_runLoopLock;

private:
    // Callbacks handed to HAL_CameraConnect, each with the camera as user value.
    static tStFrameInfo* NextFrameBufferCB(void* camera);
    static tStFrameInfo* PeekNewFrameCB(void* camera);
    static void FrameArrivedCB(void* camera);
    static void OverrunCB(void* camera);
    static void CameraRemovedCB(void* camera);

    // Ends the connection this process holds; 0 or the mapped HAL status.
    CameraStatus Disconnect();

    // ---- Threads and frames ----------------------------------------------------

    struct Callbacks {
        CvImageReceivedCallback imageReceived = nullptr;
        CvExposeDoneCallback exposeDone = nullptr;
        void* userData = nullptr;
        // The user data of the expose-done callback: the stream's, also while
        // a single grab has put its own in place for the images.
        void* exposeUserData = nullptr;
    };
    Callbacks SavedCallbacks() const EXCLUDES(m_callbackMutex);

    // Starts the expose-done and streaming threads of a newly opened camera.
    CameraStatus StartThreads();
    // Ends both threads of an open camera; the streaming thread is known to
    // have left its loop when this returns.
    void EndThreads();
    CameraStatus StartImageStreamingRunLoop();
    static int StreamingRunLoopThreadProc(void* camera);
    static int ExposeDoneThreadProc(void* camera);
    void PrivateImageStreamingRunLoop();
    void PrivateRunExposeDoneCB();
    // Takes the newest finished descriptor (older ones are dropped), delivers
    // it when valid and recycles its slot.
    void DeliverNewestFinished();
    // Builds the image of a finished descriptor, runs the pipeline and hands
    // it to the image-received callback.
    void DeliverFrame(FrameSlot& slot);
    void ReportRemoval();

    tStFrameInfo* PrivatePeekNewFrame() EXCLUDES(m_frameQueueLock, m_allocationLock);
    tStFrameInfo* PrivateGetNewFrame() EXCLUDES(m_frameQueueLock);
    void PrivateFrameArrived() EXCLUDES(m_frameQueueLock);
    void ClearFrameInfoVector() EXCLUDES(m_frameQueueLock);
    CameraStatus WriteCommand(std::uint32_t offset);
    static void* GetOneImageCallback(CvImageReceivedCallbackStruct* record);

    HalConditionHolder m_singleGrabCondition;
    HalConditionHolder m_exposeDoneCondition;
    CvImageHandle m_singleGrabImage GUARDED_BY(m_singleGrabLock);
    std::atomic<bool> m_imageArrived{false};
    std::atomic<bool> m_runLoop{false};
    std::atomic<bool> m_exposeDoneThreadRun{false};
    std::atomic<bool> m_skipNextFrame{false};
    // The camera-removed report: pending for the streaming thread, and made
    // once per stream.
    std::atomic<bool> m_removalPending{false};
    std::atomic<bool> m_removalReported{false};
    bool m_externalBuffers = false;
    // The images and sample buffers of the frames. Shared with every image
    // out of it, so that an image given back after the camera went is safe.
    std::shared_ptr<CvImagePool> m_imagePool = CvImagePool::Create();
    FrameQueue m_frames GUARDED_BY(m_frameQueueLock);
    HALThread* m_streamingThread = nullptr;
    HALThread* m_exposeDoneThread = nullptr;
    // Threads a close from their own callback told to end: they still return
    // through this object, so the next open and the destructor wait for them.
    HALThread* m_endingStreamingThread = nullptr;
    HALThread* m_endingExposeDoneThread = nullptr;
    // Set by each thread as it starts: a close called from one of the
    // application's callbacks must not wait for the thread it runs on.
    std::atomic<std::thread::id> m_streamingThreadId{};
    std::atomic<std::thread::id> m_exposeDoneThreadId{};
    // The saved callbacks: swapped by GetOneImage while the threads read them.
    mutable orva::sys::CheckedMutex m_callbackMutex;
    Callbacks m_callbacks GUARDED_BY(m_callbackMutex);

    // Holds the serial-number text.
    std::array<char, 256> m_textBuffer{};
};

}  // namespace CV
