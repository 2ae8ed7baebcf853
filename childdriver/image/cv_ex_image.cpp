/*
 * Keeps one frame's sample buffer together with the facts that describe it, and manages who frees
 * that buffer. Replacement buffers come from AllocateBuffer and are installed by AdoptBuffer,
 * which frees an owned predecessor, so old samples have to be copied out first. The recorded image
 * size and the real capacity are tracked separately, because the size can be changed without
 * touching memory. A reused record first gets room through ReallocateBuffer and then its facts
 * through Describe. There is no locking here.
 */
#include "childdriver/image/cv_ex_image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace CV {

namespace {

// Bytes per pixel of the colour output formats, from cvfmtRgbPlane8 (6) to
// cvfmtRgbx32 (13).
constexpr std::array<std::uint32_t, 8> kColourBytesPerPixel = {3, 6, 3, 4, 6, 4, 3, 4};

}  // namespace

// Null data gives capacity 0 whatever imageSize says, so a later resize copies nothing from it.
CvExImage::CvExImage(std::uint8_t* data, std::uint32_t imageSize, std::uint32_t width, std::uint32_t height,
                     std::uint16_t bitDepth, std::uint64_t exposure, double gain, CvImageFormatEnum imageFormat,
                     CvCameraImageFormatEnum cameraImageFormat, CvColourPatternEnum colourPattern,
                     std::uint16_t rgbFilterStartColour, bool bigEndian, std::uint16_t cameraModel,
                     std::uint16_t cameraNumber, std::uint16_t symmetricalBinningMode, bool rtv,
                     std::uint16_t rollingFrameNumber, std::uint16_t errorCode, void* camera, bool ownsBuffer)
    : m_data(data),
      m_imageSize(imageSize),
      m_bitDepth(bitDepth),
      m_width(width),
      m_height(height),
      m_exposure(exposure),
      m_gain(gain),
      m_cameraImageFormat(cameraImageFormat),
      m_colourPattern(colourPattern),
      m_bigEndian(bigEndian),
      m_cameraModel(cameraModel),
      m_cameraNumber(cameraNumber),
      m_symmetricalBinningMode(symmetricalBinningMode),
      m_rtv(rtv),
      m_rgbFilterStartColour(rgbFilterStartColour),
      m_rollingFrameNumber(rollingFrameNumber),
      m_errorCode(errorCode),
      m_ownsBuffer(ownsBuffer),
      m_imageFormat(imageFormat),
      m_camera(camera),
      m_bufferCapacity(data != nullptr ? imageSize : 0) {}

// Owning a null buffer is harmless, since freeing null does nothing.
CvExImage::CvExImage()
    : CvExImage(nullptr, 0, 0, 0, 8, 0, 0.0, 0, cvCameraImageFormatUnknown, cvColourPatternRed, 0, false, 0, 0,
                1, false, 0, 0, nullptr, true) {}

// Leaves pointer, ownership and capacity alone. imageSize is not checked against the capacity, so
// the caller must have made room; call it after ReallocateBuffer, which overwrites the size.
void CvExImage::Describe(std::uint32_t imageSize, const CvImageFacts& f) {
    m_imageSize = imageSize;
    m_bitDepth = f.bitDepth;
    m_width = f.width;
    m_height = f.height;
    m_exposure = f.exposure;
    m_gain = f.gain;
    m_cameraImageFormat = f.cameraImageFormat;
    m_colourPattern = f.colourPattern;
    m_bigEndian = f.bigEndian;
    m_cameraModel = f.cameraModel;
    m_cameraNumber = f.cameraNumber;
    m_symmetricalBinningMode = f.symmetricalBinningMode;
    m_rtv = f.rtv;
    m_rgbFilterStartColour = f.rgbFilterStartColour;
    m_rollingFrameNumber = f.rollingFrameNumber;
    m_errorCode = f.errorCode;
    m_imageFormat = f.imageFormat;
    m_camera = f.camera;
}

bool CvExImage::ReallocateBuffer(std::uint32_t bytes) {
    // The old buffer goes first, so that a new size never needs both at once.
    if (m_ownsBuffer) FreeBuffer(m_data);
    // Cleared before allocating: on failure the record is validly empty, and AdoptBuffer or the
    // destructor cannot free the old pointer again.
    m_data = nullptr;
    m_ownsBuffer = true;
    m_bufferCapacity = 0;
    m_imageSize = 0;
    std::uint8_t* buffer = AllocateBuffer(bytes);
    // Null is a failure only for a nonzero request; zero bytes succeeds without a buffer.
    if (buffer == nullptr && bytes != 0) return false;
    AdoptBuffer(buffer, bytes);
    return true;
}

CvExImage::~CvExImage() {
    if (m_ownsBuffer) {
        FreeBuffer(m_data);
        m_data = nullptr;
    }
}

std::uint8_t* CvExImage::AllocateBuffer(std::uint32_t bytes) {
    return bytes == 0 ? nullptr : static_cast<std::uint8_t*>(std::malloc(bytes));
}

void CvExImage::FreeBuffer(std::uint8_t* buffer) { std::free(buffer); }

// buffer must not be the one already owned, which is freed here. A borrowed buffer is merely
// dropped.
void CvExImage::AdoptBuffer(std::uint8_t* buffer, std::uint32_t bytes) {
    if (m_ownsBuffer) FreeBuffer(m_data);
    m_data = buffer;
    m_ownsBuffer = true;
    m_bufferCapacity = bytes;
    m_imageSize = bytes;
}

void CvExImage::ResizeBuffer(std::uint32_t newSize) {
    if (newSize == m_imageSize) return;
    // Only growth within an owned buffer stays in place; shrinking reallocates. With capacity 100
    // and size 60, a request for 80 zeroes bytes 60 to 79 and keeps capacity 100.
    if (m_ownsBuffer && m_imageSize < newSize && newSize <= m_bufferCapacity) {
        std::memset(m_data + m_imageSize, 0, newSize - m_imageSize);
        m_imageSize = newSize;
        return;
    }
    std::uint8_t* buffer = AllocateBuffer(newSize);
    if (buffer == nullptr && newSize != 0) return;
    // The recorded size may exceed what the buffer holds (SetImageSize);
    // only bytes that exist are kept.
    const std::uint32_t kept = std::min({m_imageSize, m_bufferCapacity, newSize});
    // With recorded size 200, capacity 100 and newSize 150, 100 bytes are copied and the last 50
    // zeroed.
    if (kept != 0) std::memcpy(buffer, m_data, kept);
    if (newSize > kept) std::memset(buffer + kept, 0, newSize - kept);
    AdoptBuffer(buffer, newSize);
}

void CvExImage::ReplaceImageBufferWith(const void* samples, std::uint32_t size) {
    if (size == m_imageSize) return;
    if (samples == nullptr && size != 0) return;
    std::uint8_t* buffer = AllocateBuffer(size);
    if (buffer == nullptr && size != 0) return;
    // Copied before the old buffer goes: the samples may lie inside it.
    if (size != 0) std::memcpy(buffer, samples, size);
    AdoptBuffer(buffer, size);
}

// Hands out the pointer without copying samples, so it is valid only until this record replaces or
// frees its buffer.
void CvExImage::FillInImageBuffer(CvInImageBufferStruct& in) const {
    in.data = m_data;
    in.size = m_imageSize;
    in.width = m_width;
    in.height = m_height;
    in.bitDepth = m_bitDepth;
    in.colourPattern = m_colourPattern;
    in.imageFormat = m_imageFormat;
    in.filterColour = m_colourPattern;
    in.symmetricalBinningMode = m_symmetricalBinningMode;
    in.rtv = m_rtv;
    in.camera = m_camera;
}

std::uint32_t CvExImage::ImageFormatByteSize(std::uint32_t format) {
    if (!IsColourOutputFormat(format)) return 0;
    // The check above keeps the index in range: format 7 reads entry 1, 6 bytes.
    return kColourBytesPerPixel[format - cvfmtRgbPlane8];
}

}  // namespace CV
