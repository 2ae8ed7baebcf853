/*
 * Builds the frames, camera answers and output buffers that filter tests feed to a filter and
 * check afterwards. MakeImage copies its bytes into a new buffer, while MakeInput only points at
 * the caller's vector.
 */
#include "childdriver/filters/tests/filter_test_support.h"

#include <algorithm>
#include <cstring>

namespace CV::testing {

CameraStatus FakeFilterCamera::GetOneImage(CvExImage** image) {
    // Counted before the status check, so failed grabs count too; on failure *image is left as it
    // was.
    ++grabs;
    if (grabStatus != kCamSuccess) return grabStatus;
    *image = render ? render(*this).release() : nullptr;
    return kCamSuccess;
}

std::unique_ptr<CvExImage> MakeImage(const FrameSpec& spec, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::uint8_t* buffer = CvExImage::AllocateBuffer(size);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (size != 0) std::memcpy(buffer, bytes.data(), size);
    return std::make_unique<CvExImage>(buffer, size, spec.width, spec.height, spec.bitDepth, 0, 1.0,
                                       spec.imageFormat, cvCameraImageFormatBayer,
                                       static_cast<CvColourPatternEnum>(spec.colourPattern), 0, false, 0, 0,
                                       spec.binning, spec.rtv, 0, 0, FilterCameraPointer(spec.camera), true);
}

CvInImageBufferStruct MakeInput(const FrameSpec& spec, std::vector<std::uint8_t>& bytes) {
    CvInImageBufferStruct in;
    // Borrowed: the vector must outlive the record and must not reallocate while it is in use.
    in.data = bytes.data();
    in.size = static_cast<std::uint32_t>(bytes.size());
    in.width = spec.width;
    in.height = spec.height;
    in.bitDepth = spec.bitDepth;
    in.colourPattern = spec.colourPattern;
    in.imageFormat = spec.imageFormat;
    in.filterColour = spec.colourPattern;
    in.symmetricalBinningMode = spec.binning;
    in.rtv = spec.rtv;
    in.camera = FilterCameraPointer(spec.camera);
    return in;
}

std::vector<std::uint8_t> Bytes16(const std::vector<std::uint16_t>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::uint16_t> Samples16(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint16_t> samples(count);
    // Copying bytewise means the source needs no 16-bit alignment, but it must hold count * 2
    // bytes.
    if (count != 0) std::memcpy(samples.data(), bytes, count * 2);
    return samples;
}

GuardedOutput::GuardedOutput(std::uint32_t capacity, std::uint8_t fill) : m_bytes(capacity + kGuard, fill) {
    // With capacity 6 the vector has 70 bytes: 0 to 5 keep the fill, 6 to 69 become canaries.
    std::fill(m_bytes.begin() + capacity, m_bytes.end(), kCanary);
    m_record.data = m_bytes.data();
    m_record.capacity = capacity;
}

bool GuardedOutput::GuardIntact() const {
    // The scan starts at the record's current capacity, so changing that through record() moves
    // the checked range.
    return std::all_of(m_bytes.begin() + m_record.capacity, m_bytes.end(),
                       [](std::uint8_t b) { return b == kCanary; });
}

}  // namespace CV::testing
