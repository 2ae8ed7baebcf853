/*
 * Answers a sensor model number with its name, pixel pitch and full well capacity from constant
 * tables. Names are indexed directly by number, while pitch and capacity come from a search
 * through ranges of numbers that share the same values. The two tables are independent, so a
 * number can have a name without a pitch, or the reverse. Numbers without an entry get a fallback
 * value, not an error.
 */
#include "childdriver/fwcamera/sensor_tables.h"

#include <array>
#include <cstddef>

namespace CV::regmap {

namespace {

// The position is the model number, so a new name goes at the end; inserting or removing one in
// the middle renumbers those after it.
constexpr std::array<const char*, kSensorModelNameCount> kSensorModelNames{
    "KAF1400",
    "KAF1600",
    "KAF1600L",
    "KAF4200",
    "ICX085AL",
    "ICX085AK",
    "ICX285AL",
    "ICX285AK",
    "ICX205AL",
    "ICX205AK",
    "ICX252AQ",
    "S70311006",
    "ICX282AQ",
    "ICX407AL",
    "S70310908",
    "VQE3618L",
    "KAI-2001 Quartz Glass",  // 16
    "KAI-2001 No Glass",
    "KAI-2001M AR Glass",
    "KAI-2001CM AR Glass",
    "KAI-4020 No Glass",  // 20
    "KAI-4020M AR Glass",
    "KAI-4020M No Glass",
    "KAI-4020CM AR Glass",
    "KAI-1020 No Glass",
    "KAI-1020M AR Glass",
    "KAI-1020M Clear Glass",
    "KAI-1020CM AR Glass",
    "KAI-2001M Clear Glass",
    "KAI-2001 AR Glass",
    "KAI-2001 Clear Glass",  // 30
    "KAI-2001M No Glass",
    "KAI-2001CM Clear Glass",
    "KAI-2001CM No Glass",
    "KAI-4020M Clear Glass",
    "KAI-4020 AR Glass",
    "KAI-4020 Quartz Glass",
    "KAI-4020 Clear Glass",
    "KAI-4020CM Clear Glass",
    "KAI-4020CM No Glass",
    "KAI-1020 AR Glass",  // 40
    "KAI-1020 Quartz Glass",
    "KAI-1020 Clear Glass",
    "KAI-1020M No Glass",
    "KAI-1020CM Clear Glass",
    "KAI-1020CM No Glass",
    "KAI-2020M AR Glass",  // 46
    "KAI-2020M Clear Glass",
    "KAI-2020 AR Glass",
    "KAI-2020 Quartz Glass",
    "KAI-2020 Clear Glass",  // 50
    "KAI-2020M No Glass",
    "KAI-2020 No Glass",
    "KAI-2020CM AR Glass",
    "KAI-2020CM Clear Glass",
    "KAI-2020CM No Glass",
    "KAI-2021M Clear Glass",
    "KAI-2021CM Clear Glass",
    "KAI-2021M AR Glass",
    "KAI-2021CM AR Glass",
    "KAI-2021 AR Glass",  // 60
    "KAI-2021 Quartz Glass",
    "KAI-2021 Clear Glass",
    "KAI-2021 No Glass",
    "KAI-2021M No Glass",
    "KAI-2021CM No Glass",
    "KAI-4021M Clear Glass",
    "KAI-4021CM Clear Glass",
    "KAI-4021CM AR Glass",
    "KAI-4021M AR Glass",
    "KAI-4021 AR Glass",  // 70
    "KAI-4021 Quartz Glass",
    "KAI-4021 Clear Glass",
    "KAI-4021 No Glass",
    "KAI-4021M No Glass",
    "KAI-4021CM No Glass",
    "KAF-3200",  // 76
    "KAF-3200",
};

constexpr bool EveryNameIsGiven() {
    for (const char* name : kSensorModelNames) {
        // Elements without an initializer become null, so a list shorter than the declared count
        // ends up here. A longer list already fails to compile.
        if (name == nullptr) return false;
    }
    return true;
}
// Guarantees that SensorModelName never returns null for a number within the table.
static_assert(EveryNameIsGiven(), "the sensor-name table has a gap");

// Pixel pitch and full well of a run of sensor model numbers; numbers in no
// run answer 0 for both.
struct SensorPixelRun {
    // Both ends are inclusive; a run for a single number has first equal to last.
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t pitchNm;
    std::uint32_t fullWellElectrons;
};

// The runs don't overlap, so their order doesn't affect the result. Runs 10, 12 and 78 have a
// pitch but a capacity of 0, so a zero capacity doesn't prove that a number is unlisted.
constexpr SensorPixelRun kSensorPixelRuns[] = {
    {4, 5, 6700, 36000},   {6, 7, 6450, 22000},    {8, 9, 4650, 10000},   {10, 10, 3450, 0},
    {12, 12, 3400, 0},     {15, 15, 13700, 22000}, {20, 23, 7400, 80000}, {34, 39, 7400, 80000},
    {46, 75, 7400, 80000}, {76, 77, 6800, 55000},  {78, 78, 16000, 0},
};

// Returns a pointer into the constant table, or null when the number is in no run; callers must
// test it before use.
const SensorPixelRun* FindRun(std::uint32_t sensorModel) {
    for (const SensorPixelRun& run : kSensorPixelRuns) {
        if (sensorModel >= run.first && sensorModel <= run.last) return &run;
    }
    return nullptr;
}

}  // namespace

const char* SensorModelName(std::uint32_t sensorModel) {
    // The number is unsigned, so the upper bound is the only check needed: 77 gives the last name,
    // 78 the fallback.
    return sensorModel < kSensorModelNames.size() ? kSensorModelNames[sensorModel]
                                                  : kUnknownSensorModel;
}

std::uint32_t SensorPixelPitch(std::uint32_t sensorModel) {
    const SensorPixelRun* run = FindRun(sensorModel);
    // Model 21 falls in run 20 to 23 and gives 7400; model 24 is in no run and gives 0, so callers
    // must check before dividing by the pitch.
    return run ? run->pitchNm : 0u;
}

std::uint32_t SensorFullWellCapacity(std::uint32_t sensorModel) {
    const SensorPixelRun* run = FindRun(sensorModel);
    return run ? run->fullWellElectrons : 0u;
}

}  // namespace CV::regmap
