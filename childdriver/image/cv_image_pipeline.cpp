#include "childdriver/image/cv_image_pipeline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "childdriver/primitives/prim_cpu.h"

namespace CV {

namespace {

// Bytes of scratch per pixel of the set-up size: three 16-bit samples, the
// largest output any filter produces.
constexpr std::uint64_t kScratchBytesPerPixel = 6;

void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t bytes) {
    if (bytes != 0 && to != from) std::memmove(to, from, bytes);
}

// Sets a flag for one scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

CvImagePipeline::CvImagePipeline() {
    // Every pipeline detects the processor again; the level is always the
    // same, and the warning for an unknown processor changes nothing here.
    static_cast<void>(prim_init_cpu_level());
}

CvImagePipeline::~CvImagePipeline() = default;

void CvImagePipeline::Setup(std::uint32_t width, std::uint32_t height) {
    m_width = width;
    m_height = height;
    m_isSetUp = false;
    m_scratch.reset();
    m_scratchBytes = 0;
    const std::uint64_t bytes = std::uint64_t{width} * height * kScratchBytesPerPixel;
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return;
    try {
        m_scratch = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_scratchBytes = static_cast<std::uint32_t>(bytes);
    m_isSetUp = true;
}

void CvImagePipeline::AddFilter(CvImageFilter* filter) {
    if (filter == nullptr) return;
    m_filters.push_back(filter);
    filter->Init(m_width, m_height);
}

bool CvImagePipeline::RemoveFilter(CvImageFilter* filter) {
    const auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end()) return false;
    m_filters.erase(it);
    return true;
}

FilterStatus CvImagePipeline::SetOutputFormat(std::uint32_t format) {
    for (CvImageFilter* filter : m_filters) {
        if (const FilterStatus status = filter->SetOutputFormat(format); status != 0) return status;
    }
    return 0;
}

void CvImagePipeline::ResetFilters() {
    for (CvImageFilter* filter : m_filters) filter->Reset();
}

std::uint32_t CvImagePipeline::GetNeededOutputBufferSize(const CvInImageBufferStruct* in) const {
    if (in == nullptr) return 0;
    std::uint32_t needed = in->size;
    for (CvImageFilter* filter : m_filters) needed = std::max(needed, filter->GetNeededOutputBufferSize(in));
    return needed;
}

FilterStatus CvImagePipeline::ProcessImage(CvInImageBufferStruct* in, CvOutImageBufferStruct* out, bool* ready) {
    if (in == nullptr || out == nullptr) return kPipelineBadArgument;
    return RunFilters(in, out, ready, 0);
}

FilterStatus CvImagePipeline::ProcessImage(CvExImage* image, bool* ready) {
    if (image == nullptr) return kPipelineBadArgument;
    // Checked before the record is touched, so that an unusable pipeline
    // leaves the image exactly as it came.
    if (!m_isSetUp) return kPipelineNotSetUp;
    FlagScope inPlace(m_inPlace);

    CvInImageBufferStruct in;
    image->FillInImageBuffer(in);
    const std::uint32_t needed = GetNeededOutputBufferSize(&in);
    if (needed > image->GetImageSize()) image->ResizeBuffer(needed);
    in.data = static_cast<std::uint8_t*>(image->GetImageData());

    CvOutImageBufferStruct out;
    out.data = m_scratch.get();
    out.capacity = m_scratchBytes;

    const FilterStatus status = RunFilters(&in, &out, ready, image->GetBufferCapacity());

    // The input record follows every result the filters wrote back into the
    // image's buffer, whatever status ended the chain; the image takes it so
    // that it always describes what its buffer holds.
    image->SetImageFormat(in.imageFormat);
    image->SetImageSize(in.size);
    image->SetWidth(static_cast<std::uint16_t>(in.width));
    image->SetHeight(static_cast<std::uint16_t>(in.height));
    return status;
}

FilterStatus CvImagePipeline::RunFilters(CvInImageBufferStruct* in, CvOutImageBufferStruct* out, bool* ready,
                                         std::uint32_t inPlaceCapacity) {
    if (!m_isSetUp) return kPipelineNotSetUp;
    bool unusedReady = true;
    bool& isReady = ready != nullptr ? *ready : unusedReady;
    isReady = true;
    if (m_filters.empty()) return kPipelineNoFilters;

    FilterStatus status = kFilterWrote;
    // Whether the output record holds the current frame; in the record form
    // the output record is what the caller delivers.
    bool outputWritten = false;
    for (std::size_t i = 0; i < m_filters.size(); ++i) {
        CvImageFilter* filter = m_filters[i];
        if (!filter->IsEnabled()) {
            status = kFilterPassThrough;
            continue;
        }
        status = filter->Process(in, out);
        if (status == kFilterWrote) {
            status = TakeResult(in, out, inPlaceCapacity);
        } else if (status == kFilterPassThrough) {
            // On an image the frame stays in the image's own buffer; the
            // output record needs the bytes only for a filter after this one.
            const bool last = i + 1 == m_filters.size();
            status = PassThrough(in, out, /*copyBytes=*/!(m_inPlace && last));
            if (status == kFilterWrote) status = kFilterPassThrough;
        }
        if (status == kFilterKeptBack) {
            isReady = false;
            continue;
        }
        if (!FilterStatusContinues(status)) {
            // A failed filter, or a result that did not fit: the frame is
            // not delivered with whatever the buffers hold.
            isReady = false;
            return status;
        }
        outputWritten = true;
    }
    if (!m_inPlace && !outputWritten) isReady = false;
    return status;
}

FilterStatus CvImagePipeline::TakeResult(CvInImageBufferStruct* in, const CvOutImageBufferStruct* out,
                                         std::uint32_t inPlaceCapacity) {
    // A size beyond the output buffer means the filter overran it or
    // misreports; either way the bytes are not to be trusted.
    if (!out->HasRoomFor(out->size)) return kFilterOutputTooSmall;
    if (m_inPlace) {
        if (out->size > inPlaceCapacity) return kFilterOutputTooSmall;
        CopyBytes(in->data, out->data, out->size);
    } else {
        if (out->size > m_scratchBytes) return kFilterOutputTooSmall;
        CopyBytes(m_scratch.get(), out->data, out->size);
        in->data = m_scratch.get();
    }
    in->size = out->size;
    in->imageFormat = out->imageFormat;
    in->width = out->width;
    in->height = out->height;
    return kFilterWrote;
}

FilterStatus CvImagePipeline::PassThrough(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out,
                                          bool copyBytes) {
    if (!out->HasRoomFor(in->size)) return kFilterOutputTooSmall;
    if (in->data == nullptr && in->size != 0) return kPipelineBadArgument;
    if (copyBytes) CopyBytes(out->data, in->data, in->size);
    out->imageFormat = in->imageFormat;
    out->size = in->size;
    out->width = in->width;
    out->height = in->height;
    return kFilterWrote;
}

}  // namespace CV
