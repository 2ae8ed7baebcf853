/*
 * Translates between the post-processing words of a settings record and the state of the per-open
 * filters. ApplyPostProcessingWords goes from words to filters, FillPostProcessingWords from
 * filters back to words, and both skip a filter the record does not have. Neither takes a lock.
 */
#include "childdriver/api/post_processing.h"

#include <cmath>
#include <limits>

#include "childdriver/api/frame_buffers.h"

namespace CV {
namespace {

// Gain words are thousandths of a scale.
constexpr float kGainWordsPerUnit = 1000.0f;

}  // namespace

bool BayerAlgorithmOfWord(std::uint32_t word, std::uint16_t& algorithm) {
    switch (word) {
        case 1: algorithm = CvBayerInterpolation::kAlgorithmLinear; return true;
        case 2: algorithm = CvBayerInterpolation::kAlgorithmNearest; return true;
        case 3:
        case 4: algorithm = CvBayerInterpolation::kAlgorithmCubic; return true;
        default: return false;
    }
}

std::uint32_t GainWordOfScale(float scale) {
    // Rounded to the nearest word: a scale set from a word is that word over
    // 1000 in single precision, often a little below it (0.251 is stored as
    // 0.25099998...), and truncating would read 251 back as 250.
    const double word = std::nearbyint(static_cast<double>(scale) * kGainWordsPerUnit);
    // Written as a negation so that a NaN, which fails every comparison, also ends here;
    // converting it to an unsigned integer would be undefined.
    if (!(word >= 0.0)) return 0;
    // Also catches infinity, and keeps the cast below within the range of the target type.
    if (word >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(word);
}

void FillPostProcessingWords(const Orva_RefCon& refCon, Orva_Settings& s) {
    std::uint32_t* w = s.data;
    // Without a filter its words keep whatever the settings record held before.
    if (const CvAutoWhiteBalance* balance = refCon.whiteBalance.get()) {
        w[cvprmPostProcessGainRed] = GainWordOfScale(balance->GetRedScale());
        w[cvprmPostProcessGainGreen] = GainWordOfScale(balance->GetGreenScale());
        w[cvprmPostProcessGainBlue] = GainWordOfScale(balance->GetBlueScale());
    }
    if (const CvBayerInterpolation* bayer = refCon.bayer) {
        w[cvprmPostProcessBayerAlgorithm] = bayer->GetAlgorithm();
        w[cvprmPostProcessImageFormat] = bayer->GetOutputFormat();
    }
}

void ApplyPostProcessingWords(Orva_RefCon& refCon, const Orva_Settings& s) {
    const std::uint32_t* w = s.data;
    refCon.doPostProcessing = w[cvprmDoPostProcessing] != 0;
    if (CvAutoWhiteBalance* balance = refCon.whiteBalance.get()) {
        // A word of 1160 becomes the scale 1.16, which GainWordOfScale turns back into 1160.
        balance->SetRedScale(static_cast<float>(w[cvprmPostProcessGainRed]) / kGainWordsPerUnit);
        balance->SetGreenScale(static_cast<float>(w[cvprmPostProcessGainGreen]) / kGainWordsPerUnit);
        balance->SetBlueScale(static_cast<float>(w[cvprmPostProcessGainBlue]) / kGainWordsPerUnit);
    }
    if (CvBayerInterpolation* bayer = refCon.bayer) {
        bayer->SetOutputFormat(w[cvprmPostProcessImageFormat]);
        std::uint16_t algorithm = 0;
        // Word 4 selects cubic, while word 0 makes the lookup return false, so the local 0 never
        // reaches the filter.
        if (BayerAlgorithmOfWord(w[cvprmPostProcessBayerAlgorithm], algorithm)) bayer->SetAlgorithm(algorithm);
    }
}


}  // namespace CV
