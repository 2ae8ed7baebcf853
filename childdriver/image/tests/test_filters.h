// Small filters with scripted answers for the pipeline tests.
#pragma once

#include <cstdint>
#include <vector>

#include "childdriver/image/cv_image_filter.h"

namespace CV::testing {

// What a ScriptedFilter does with each frame.
struct FilterScript {
    FilterStatus status = kFilterWrote;  // answer of Process
    // On kFilterWrote: output byte i = input byte i / expand + add, for
    // input size x expand bytes; width, height and format from the input
    // unless given here (0 = keep).
    std::uint8_t add = 0;
    std::uint32_t expand = 1;
    std::uint32_t outWidth = 0;
    std::uint32_t outHeight = 0;
    std::uint32_t outFormat = 0;
    // Reports a size one byte beyond the output buffer without writing.
    bool misreportSize = false;
    // Writes its result as for kFilterWrote, then answers status anyway.
    bool writesBeforeAnswer = false;
    std::uint32_t neededFactor = 1;            // GetNeededOutputBufferSize = input size x this
    FilterStatus setOutputFormatAnswer = 0;
};

class ScriptedFilter : public CvImageFilter {
public:
    explicit ScriptedFilter(FilterScript script = {}) : m_script(script) {}

    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override;
    FilterStatus Init(std::uint32_t width, std::uint32_t height) override;
    FilterStatus SetOutputFormat(std::uint32_t format) override;
    void Reset() override { ++resets; }
    std::uint32_t GetNeededOutputBufferSize(const CvInImageBufferStruct* in) override {
        return in->size * m_script.neededFactor;
    }

    // What the filter saw and was told.
    int processed = 0;
    int resets = 0;
    int inits = 0;
    std::uint32_t initWidth = 0;
    std::uint32_t initHeight = 0;
    std::uint32_t outputFormat = 0;
    std::vector<std::uint8_t> seenSamples;
    std::uint32_t seenFormat = 0;
    std::uint32_t seenWidth = 0;
    std::uint32_t seenHeight = 0;

private:
    FilterScript m_script;
};

}  // namespace CV::testing
