#include "childdriver/image/tests/test_filters.h"

namespace CV::testing {

FilterStatus ScriptedFilter::Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) {
    ++processed;
    seenSamples.assign(in->data, in->data + in->size);
    seenFormat = in->imageFormat;
    seenWidth = in->width;
    seenHeight = in->height;
    // The input is already recorded here, while the output struct is left untouched.
    if (m_script.status != kFilterWrote && !m_script.writesBeforeAnswer) return m_script.status;
    if (m_script.misreportSize) {
        out->size = out->capacity + 1;
        return kFilterWrote;
    }
    // Widened to 64 bits so that size times expand cannot wrap before the capacity check.
    const std::uint64_t bytes = std::uint64_t{in->size} * m_script.expand;
    if (const FilterStatus room = CheckOutputCapacity(out, bytes); room != kFilterWrote) return room;
    for (std::uint64_t i = 0; i < bytes; ++i) {
        // With expand 2, output bytes 0 and 1 both come from input byte 0; the sum wraps at 256,
        // so 250 plus 10 gives 4.
        out->data[i] = static_cast<std::uint8_t>(in->data[i / m_script.expand] + m_script.add);
    }
    out->size = static_cast<std::uint32_t>(bytes);
    out->width = m_script.outWidth != 0 ? m_script.outWidth : in->width;
    out->height = m_script.outHeight != 0 ? m_script.outHeight : in->height;
    out->imageFormat = m_script.outFormat != 0 ? m_script.outFormat : in->imageFormat;
    return m_script.status;
}

FilterStatus ScriptedFilter::Init(std::uint32_t width, std::uint32_t height) {
    ++inits;
    initWidth = width;
    initHeight = height;
    return 0;
}

FilterStatus ScriptedFilter::SetOutputFormat(std::uint32_t format) {
    if (m_script.setOutputFormatAnswer == 0) outputFormat = format;
    return m_script.setOutputFormatAnswer;
}

}  // namespace CV::testing
