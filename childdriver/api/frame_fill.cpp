/*
 * Turns a camera image into the caller's frame record, post-processing it first when that is
 * switched on. PostProcessesDelivery is the one rule behind both the size prediction and the
 * processing, so a buffer is measured for the same path its image will take. FillFrame comes last,
 * because it copies the image as the earlier steps left it.
 */
#include "childdriver/api/frame_fill.h"

#include <cstring>

#include "childdriver/api/frame_buffers.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"

namespace CV {
namespace {

// The raw API image formats: delivered as the camera read them.
constexpr std::uint32_t kRawFormats[] = {0, 1};

bool IsRaw(std::uint32_t format) {
    for (std::uint32_t raw : kRawFormats) {
        if (format == raw) return true;
    }
    return false;
}

struct CodeMap {
    std::uint32_t from;
    std::uint32_t to;
};

// Image colour pattern to the frame's Bayer pattern; anything else is 0.
constexpr CodeMap kBayerPatternOfColourPattern[] = {{6, 1}, {7, 2}, {8, 3}};

// Image error code (the streaming thread's frame status) to the frame's
// result code; anything else is 0.
constexpr CodeMap kFrameErrorOfImageError[] = {
    {kFrameDataLost, cverrDamagedFrameBlackFill},
    {kFrameDropped, cverrBadFrameLostSync},
    {kFrameOverflow, cverrBufferTooSmall},
    {kFrameTransportStatus4, cverrCancelled},
};

template <std::size_t N>
std::uint32_t Lookup(const CodeMap (&table)[N], std::uint32_t from) {
    for (const CodeMap& row : table) {
        if (row.from == from) return row.to;
    }
    return 0;
}

}  // namespace

bool PostProcessesDelivery(const Orva_RefCon& refCon, std::uint32_t imageFormatWord) {
    // Raw formats skip post-processing even when it is switched on.
    return refCon.doPostProcessing.load() && !IsRaw(imageFormatWord) &&
           refCon.postProcessing != nullptr;
}

Orva_Err PostProcessDeliveredImage(Orva_RefCon& refCon, std::uint32_t imageFormatWord, CvExImage* image) {
    // Nothing to do counts as success, so the caller goes on to deliver the image as it is.
    if (image == nullptr || !PostProcessesDelivery(refCon, imageFormatWord)) return cverrSuccess;
    bool ready = true;
    const FilterStatus status = refCon.postProcessing->ProcessImage(image, &ready);
    if (const Orva_Err e = TranslateFilterStatus(status)) return e;
    // No filter of the post-processing keeps frames back, so a frame that is
    // not ready failed.
    return ready ? cverrSuccess : cverrDriverFault;
}

// With post-processing off, this returns before taking a lock and leaves imageFormatWord as the
// caller set it, so the caller must give it a value beforehand.
Orva_Err PostProcessWithSettingsInForce(Orva_RefCon& refCon, CvExImage* image, std::uint32_t& imageFormatWord) {
    if (!refCon.doPostProcessing.load()) return cverrSuccess;
    // Kept through the processing, so Orva_SendSettingsToCam cannot change the settings between
    // reading the format and finishing the image. The queue lock below covers just the read, which
    // leaves the queue usable while the filters run.
    orva::sys::CheckedLock send(refCon.sendLock);
    {
        orva::sys::CheckedLock queue(refCon.queueLock);
        imageFormatWord = refCon.lastSettings.data[cvprmImageFormat];
    }
    return PostProcessDeliveredImage(refCon, imageFormatWord, image);
}

std::uint32_t DeliveredFrameSize(const CorvantaFWCamera& camera, const Orva_RefCon& refCon,
                                 const Orva_Settings& settingsCopy) {
    if (!PostProcessesDelivery(refCon, settingsCopy.data[cvprmImageFormat])) {
        // Colour-wheel cycles come packed by the filter wheel, in its format.
        if (camera.GetRGBFilterCycleMode() && refCon.filterWheel != nullptr) {
            return Orva_CalcImageSize(refCon.filterWheel->GetOutputFormat(), camera.GetImageWidth(),
                                      camera.GetImageHeight());
        }
        return camera.GetImageSize();
    }
    // Post-processing may change the bytes per pixel, so the size follows the output format in the
    // settings and not the camera's image size.
    return Orva_CalcImageSize(settingsCopy.data[cvprmPostProcessImageFormat],
                              camera.GetImageWidth(), camera.GetImageHeight());
}

void FillFrame(Orva_Handle handle, std::uint32_t imageFormatWord, const CvExImage& image,
               Orva_Frame& frame) {
    const std::uint32_t size = image.GetImageSize();
    // An image that does not fit is not cut short. With 1000 bytes for an 800-byte buffer nothing
    // is copied, size becomes 0 and the error is cverrBufferTooSmall, though the geometry still
    // describes the image.
    const bool fits = frame.pBuffer != nullptr && size <= frame.bufferSize;
    if (fits && size > 0) std::memcpy(frame.pBuffer, image.GetImageData(), size);

    frame.format = IsRaw(imageFormatWord) ? imageFormatWord : image.GetImageFormat();
    frame.width = image.GetWidth();
    frame.height = image.GetHeight();
    frame.size = fits ? size : 0;
    frame.bitDepth = image.GetBitDepth();
    frame.frameNumber = image.GetRollingFrameNumber();
    // Pattern 7 gives 2. Pattern 5 has no row and gives 0, as does a pattern that is not Bayer;
    // colourPattern below keeps the two apart.
    frame.bayerPattern = Lookup(kBayerPatternOfColourPattern, image.GetColourPattern());
    // A buffer that is too small hides the image's own error code.
    frame.errorCode = fits ? Lookup(kFrameErrorOfImageError, image.GetErrorCode())
                           : std::uint32_t{cverrBufferTooSmall};
    frame.timeStamp = 0;
    frame.cameraHandle = handle;
    frame.binningMode = image.GetSymmetricalBinningMode();
    frame.isRtv = image.IsRTV() ? 1 : 0;
    frame.colourPattern = image.GetColourPattern();
    frame.driverIndex = 1;
}

}  // namespace CV
