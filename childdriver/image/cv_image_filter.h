// The base of every image filter: a transformation of one frame from an
// input record to an output record, reporting a filter status.
#pragma once

#include <cstdint>

#include "childdriver/image/cv_object.h"
#include "childdriver/image/filter_status.h"
#include "childdriver/image/image_buffers.h"

namespace CV {

class CvImageFilter : public CvObject {
public:
    CvImageFilter() = default;
    CvImageFilter(const CvImageFilter&) = default;
    CvImageFilter& operator=(const CvImageFilter&) = default;
    virtual ~CvImageFilter() = 0;

    // Transforms the frame of in into out. kFilterWrote: the result is in
    // out (samples, size, width, height, image format); kFilterPassThrough:
    // nothing written; kFilterKeptBack: still collecting; any other status is
    // a failure. A filter writes at most out->capacity bytes: it checks with
    // CheckOutputCapacity before writing and otherwise writes nothing.
    virtual FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) = 0;
    // The frame size of the pipeline the filter was added to.
    virtual FilterStatus Init(std::uint32_t width, std::uint32_t height) = 0;
    virtual FilterStatus SetOutputFormat(std::uint32_t format) = 0;
    virtual void Reset() {}
    virtual void Enable() { m_enabled = true; }
    virtual void Disable() { m_enabled = false; }
    virtual bool IsEnabled() const { return m_enabled; }
    // Bytes the filter may write for this input; the input's size unless the
    // filter says more.
    virtual std::uint32_t GetNeededOutputBufferSize(const CvInImageBufferStruct* in) {
        return in != nullptr ? in->size : 0;
    }

    // kFilterWrote when out can take bytes bytes, else kFilterOutputTooSmall
    // (also for a null record). Filters compute bytes in 64 bits, so that
    // width x height x bytes per pixel cannot wrap.
    static FilterStatus CheckOutputCapacity(const CvOutImageBufferStruct* out, std::uint64_t bytes) {
        return out != nullptr && out->HasRoomFor(bytes) ? kFilterWrote : kFilterOutputTooSmall;
    }

private:
    bool m_enabled = true;
};

inline CvImageFilter::~CvImageFilter() = default;

}  // namespace CV
