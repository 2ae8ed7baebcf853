// The image record: one frame as it travels through the driver, from the
// streaming thread through the image pipeline to the API.
#pragma once

#include <cstdint>

#include "childdriver/image/cv_object.h"
#include "childdriver/image/image_buffers.h"
#include "childdriver/image/image_enums.h"

namespace CV {

// What an image record says about its frame apart from the samples: the
// constructor's arguments 3 to 19 under their names. Records that keep their
// buffer from frame to frame (pooled images) are described anew with it.
struct CvImageFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitDepth = 8;
    std::uint64_t exposure = 0;
    double gain = 0.0;
    CvImageFormatEnum imageFormat = 0;
    CvCameraImageFormatEnum cameraImageFormat = cvCameraImageFormatUnknown;
    CvColourPatternEnum colourPattern = cvColourPatternRed;
    std::uint16_t rgbFilterStartColour = 0;
    bool bigEndian = false;
    std::uint16_t cameraModel = 0;
    std::uint16_t cameraNumber = 0;
    std::uint16_t symmetricalBinningMode = 1;
    bool rtv = false;
    std::uint16_t rollingFrameNumber = 0;
    std::uint16_t errorCode = 0;
    void* camera = nullptr;
};

class CvExImage : public CvObject {
public:
    // Arguments in the order of the members they fill (see below). data
    // holds imageSize bytes. When ownsBuffer is true the record frees the
    // samples when it is destroyed; such a buffer must come from
    // AllocateBuffer.
    CvExImage(std::uint8_t* data, std::uint32_t imageSize, std::uint32_t width, std::uint32_t height,
              std::uint16_t bitDepth, std::uint64_t exposure, double gain, CvImageFormatEnum imageFormat,
              CvCameraImageFormatEnum cameraImageFormat, CvColourPatternEnum colourPattern,
              std::uint16_t rgbFilterStartColour, bool bigEndian, std::uint16_t cameraModel,
              std::uint16_t cameraNumber, std::uint16_t symmetricalBinningMode, bool rtv,
              std::uint16_t rollingFrameNumber, std::uint16_t errorCode, void* camera, bool ownsBuffer);
    virtual ~CvExImage();
    // Nothing copies image records; a copy would free the samples twice.
    CvExImage(const CvExImage&) = delete;
    CvExImage& operator=(const CvExImage&) = delete;

    // The allocator of owned sample buffers (the streaming thread allocates
    // frame buffers with it before handing them to a record) and its release.
    // AllocateBuffer gives null when the memory cannot be obtained.
    static std::uint8_t* AllocateBuffer(std::uint32_t bytes);
    static void FreeBuffer(std::uint8_t* buffer);

    void* GetImageData() const { return m_data; }
    std::uint32_t GetImageSize() const { return m_imageSize; }
    unsigned int GetWidth() const { return m_width; }
    unsigned int GetHeight() const { return m_height; }
    std::uint16_t GetBitDepth() const { return m_bitDepth; }
    std::uint64_t GetExposure() const { return m_exposure; }
    double GetGain() const { return m_gain; }
    std::uint16_t GetCameraImageFormat() const { return m_cameraImageFormat; }
    std::uint16_t GetColourPattern() const { return m_colourPattern; }
    bool IsBigEndian() const { return m_bigEndian; }
    std::uint16_t GetCameraModel() const { return m_cameraModel; }
    std::uint16_t GetCameraNumber() const { return m_cameraNumber; }
    std::uint16_t GetSymmetricalBinningMode() const { return m_symmetricalBinningMode; }
    bool IsRTV() const { return m_rtv; }
    std::uint16_t GetRGBFilterStartColour() const { return m_rgbFilterStartColour; }
    std::uint16_t GetRollingFrameNumber() const { return m_rollingFrameNumber; }
    std::uint16_t GetErrorCode() const { return m_errorCode; }
    std::uint32_t GetImageFormat() const { return m_imageFormat; }
    void* GetCamera() const { return m_camera; }
    bool OwnsBuffer() const { return m_ownsBuffer; }
    // Bytes the sample buffer really holds. Equal to the image size until
    // SetImageSize records a different size.
    std::uint32_t GetBufferCapacity() const { return m_bufferCapacity; }

    void SetImageFormat(std::uint32_t format) { m_imageFormat = format; }
    // 16-bit arguments: a width or height set this way never exceeds 65535.
    void SetWidth(std::uint16_t width) { m_width = width; }
    void SetHeight(std::uint16_t height) { m_height = height; }
    // Changes the recorded size only, never the buffer.
    void SetImageSize(std::uint32_t size) { m_imageSize = size; }
    void SetCameraImageFormat(CvCameraImageFormatEnum format) { m_cameraImageFormat = format; }

    // Reallocates the buffer to newSize bytes, keeping the first
    // min(old, new) bytes and zeroing the rest; nothing when newSize is the
    // image size. An owned buffer that already holds newSize bytes grows in
    // place (a recycled image keeps the room the pipeline gave it). A record
    // that does not own its buffer gets a buffer of its own and leaves the
    // caller's untouched. When the memory cannot be obtained the record stays
    // as it was.
    void ResizeBuffer(std::uint32_t newSize);
    // Reallocates the buffer to size bytes and copies them from samples;
    // nothing when size is the image size. Same ownership and failure rules
    // as ResizeBuffer.
    void ReplaceImageBufferWith(const void* samples, std::uint32_t size);

    // Fills a filter input record from this record: samples, size, width,
    // height, bit depth, colour pattern (also as the filter colour), image
    // format, binning mode, RTV flag and camera.
    void FillInImageBuffer(CvInImageBufferStruct& in) const;

    // Bytes per pixel of a colour output format (6 to 13); 0 for any other.
    static std::uint32_t ImageFormatByteSize(std::uint32_t format);

protected:
    // A record without samples, to be given a buffer and described later.
    CvExImage();
    // Describes a new frame of imageSize bytes in the record's own buffer.
    void Describe(std::uint32_t imageSize, const CvImageFacts& facts);
    // Frees the buffer and allocates an owned one of exactly `bytes`; false
    // (and no buffer) when the memory cannot be obtained.
    bool ReallocateBuffer(std::uint32_t bytes);

private:
    // Takes over buffer (bytes long) as this record's own samples.
    void AdoptBuffer(std::uint8_t* buffer, std::uint32_t bytes);

    std::uint8_t* m_data;
    std::uint32_t m_imageSize;
    std::uint16_t m_bitDepth;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint64_t m_exposure;
    double m_gain;
    std::uint16_t m_cameraImageFormat;
    std::uint16_t m_colourPattern;
    bool m_bigEndian;
    std::uint16_t m_cameraModel;
    std::uint16_t m_cameraNumber;
    std::uint16_t m_symmetricalBinningMode;
    bool m_rtv;
    std::uint16_t m_rgbFilterStartColour;
    std::uint16_t m_rollingFrameNumber;
    std::uint16_t m_errorCode;
    bool m_ownsBuffer;
    std::uint32_t m_imageFormat;
    void* m_camera;
    std::uint32_t m_bufferCapacity;
};

}  // namespace CV
