// A chain of image filters run in order on one frame.
//
// The pipeline keeps the input and output records in step between the
// filters, so that each filter reads the current frame, and decides from the
// statuses whether the frame is ready to be delivered. It does not own its
// filters and takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "childdriver/image/cv_ex_image.h"
#include "childdriver/image/cv_image_filter.h"
#include "childdriver/image/cv_object.h"

namespace CV {

class CvImagePipeline : public CvObject {
public:
    // Empty and not set up; runs the primitives' processor detection.
    CvImagePipeline();
    ~CvImagePipeline();
    // A copy would share the scratch buffer.
    CvImagePipeline(const CvImagePipeline&) = delete;
    CvImagePipeline& operator=(const CvImagePipeline&) = delete;

    // Stores the frame size and allocates the scratch buffer of width x
    // height x 6 bytes (three 16-bit samples per pixel, the largest output).
    // When the buffer cannot be had the pipeline is left not set up. Filters
    // already in the list are not told.
    void Setup(std::uint32_t width, std::uint32_t height);
    bool IsSetUp() const { return m_isSetUp; }
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    // Bytes of the scratch buffer (0 when not set up).
    std::uint32_t GetScratchCapacity() const { return m_scratchBytes; }

    // Appends the filter and calls its Init with the pipeline's frame size.
    // A null filter is not added.
    void AddFilter(CvImageFilter* filter);
    // Removes the first entry equal to filter; false when it is not listed.
    bool RemoveFilter(CvImageFilter* filter);
    std::size_t GetFilterCount() const { return m_filters.size(); }

    // Calls SetOutputFormat on each filter in order and returns the first
    // non-zero status at once; 0 when all return 0.
    FilterStatus SetOutputFormat(std::uint32_t format);
    void ResetFilters();
    // The largest of the input's size and every filter's need, enabled or not.
    std::uint32_t GetNeededOutputBufferSize(const CvInImageBufferStruct* in) const;

    // Record form: runs the filters on in, with the result in out.
    //   kPipelineNotSetUp: nothing done, *ready not written.
    //   Otherwise *ready is true unless a filter kept the frame back, a
    //   filter failed (any status other than wrote, pass through and kept
    //   back, which also stops the chain), or the output record was never
    //   written (every filter disabled).
    // The status is that of the last filter run (kFilterPassThrough for a
    // disabled one), the one that stopped the chain, kPipelineNoFilters, or
    // kFilterOutputTooSmall when a result or a pass-through copy did not fit
    // out->capacity or the scratch buffer. ready may be null.
    FilterStatus ProcessImage(CvInImageBufferStruct* in, CvOutImageBufferStruct* out, bool* ready);

    // Image form: runs the filters on the image record in place. The record's
    // buffer is grown to what the filters may need, every result is written
    // back into it, and afterwards the record's image format, size, width
    // and height describe what its buffer holds. *ready as above; a frame
    // that is not ready is not to be delivered.
    FilterStatus ProcessImage(CvExImage* image, bool* ready);

private:
    // The record form; inPlaceCapacity bounds the writes into in->data while
    // the in-place flag is set.
    FilterStatus RunFilters(CvInImageBufferStruct* in, CvOutImageBufferStruct* out, bool* ready,
                            std::uint32_t inPlaceCapacity);
    // Takes a filter's result into the input record so the next filter reads it.
    FilterStatus TakeResult(CvInImageBufferStruct* in, const CvOutImageBufferStruct* out,
                            std::uint32_t inPlaceCapacity);
    // Describes the input frame in the output record (a filter passed it
    // through), with its bytes unless copyBytes is false.
    static FilterStatus PassThrough(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out,
                                    bool copyBytes);

    std::vector<CvImageFilter*> m_filters;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_isSetUp = false;
    std::unique_ptr<std::uint8_t[]> m_scratch;
    std::uint32_t m_scratchBytes = 0;
    bool m_inPlace = false;
};

}  // namespace CV
