// The post-processing words of a settings record (28 to 32: white-balance
// gains, Bayer algorithm, post-processing format) and the per-open filters
// they describe.
#pragma once

#include <cstdint>

#include "childdriver/api/refcon.h"
#include "childdriver/orva_api.h"

namespace CV {

// The Bayer filter's algorithm for a Bayer-algorithm word: 1 linear, 2
// nearest, 3 and 4 cubic. False for any other word (0 included).
bool BayerAlgorithmOfWord(std::uint32_t word, std::uint16_t& algorithm);

// A white-balance scale as its gain word: times 1000, rounded to the nearest
// word, so that every word applied reads back as itself (0 for a negative
// scale or one that is not a number, the largest word for one beyond it).
std::uint32_t GainWordOfScale(float scale);

// Words 28 to 32 from the record's white-balance and Bayer filters.
void FillPostProcessingWords(const Orva_RefCon& refCon, Orva_Settings& settings);

// The post-processing switch (word 27), the white-balance scales (words 28 to
// 30 divided by 1000), the Bayer filter's output format (word 32) and its
// algorithm (word 31; other words keep it). The filters are changed in
// place: the caller makes sure no delivered frame is being post-processed.
void ApplyPostProcessingWords(Orva_RefCon& refCon, const Orva_Settings& settings);

}  // namespace CV
