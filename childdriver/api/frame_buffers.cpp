/*
 * Lets the filters work directly on a caller's frame records: the input and output records point
 * at the frame's own pixels, and nothing is copied. A caller fills both records, runs a filter or
 * pipeline on them and passes the status to TranslateFilterStatus. The frame's buffer therefore
 * has to outlive that run.
 */
#include "childdriver/api/frame_buffers.h"

#include <array>

#include "childdriver/api/api_state.h"
#include "childdriver/filters/cv_filter_camera.h"

namespace CV {
namespace {

// Colour pattern of each frame Bayer pattern 0 to 3.
constexpr std::array<std::uint32_t, 4> kColourPatternOfBayerPattern = {
    cvColourPatternBayerRG, cvColourPatternBayerGR, cvColourPatternBayerGB, cvColourPatternBayerBG};

constexpr std::uint32_t kLow16 = 0xFFFFu;

struct StatusResult {
    FilterStatus status;
    Orva_Err result;
};

constexpr StatusResult kStatusResults[] = {
    {kFilterWrote, cverrSuccess},
    {kFilterPassThrough, cverrSuccess},
    {kFilterOutputTooSmall, cverrBufferTooSmall},
    {kPipelineBadArgument, cverrInvalidParameterValue},
    // A frame larger than the sensor the filters were set up for.
    {kFilterBuffersMissing, cverrInvalidParameterValue},
    // Odd sizes, an unknown Bayer pattern, or an output format of another
    // sample width than the frame.
    {kFilterFormatHasNoLayout, cverrInvalidParameterValue},
};

}  // namespace

void FillInBufferFromFrame(const Orva_Frame& frame, CvInImageBufferStruct& in) {
    in.data = static_cast<std::uint8_t*>(frame.pBuffer);
    // The bytes the frame holds, not the capacity of its buffer.
    in.size = frame.size;
    in.width = frame.width;
    in.height = frame.height;
    in.bitDepth = frame.bitDepth;
    in.colourPattern = frame.bayerPattern < kColourPatternOfBayerPattern.size()
                           ? kColourPatternOfBayerPattern[frame.bayerPattern]
                           : 0;
    // Drops the upper half of the word: 0x00010003 becomes 3.
    in.imageFormat = frame.format & kLow16;
    in.filterColour = frame.colourPattern;
    in.symmetricalBinningMode = frame.binningMode;
    in.rtv = frame.isRtv != 0;
    const std::shared_ptr<CvCamera> camera = CameraOf(frame.cameraHandle);
    // The cast gives null both for a stale handle and for a camera that is not a filter camera.
    in.camera = FilterCameraPointer(dynamic_cast<CvFilterCamera*>(camera.get()));
}

void FillOutBufferFromFrame(const Orva_Frame& frame, std::uint32_t format, CvOutImageBufferStruct& out) {
    out.data = static_cast<std::uint8_t*>(frame.pBuffer);
    // A null buffer counts as capacity 0 whatever bufferSize claims.
    out.capacity = frame.pBuffer != nullptr ? frame.bufferSize : 0;
    out.size = 0;
    out.width = frame.width;
    out.height = frame.height;
    out.imageFormat = format;
}

Orva_Err TranslateFilterStatus(FilterStatus status) {
    for (const StatusResult& row : kStatusResults) {
        if (row.status == status) return row.result;
    }
    // A status without a row in the table ends here, so a new status that is not a driver fault
    // needs its own row.
    return cverrDriverFault;
}

}  // namespace CV
