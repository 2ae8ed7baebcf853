#include "childdriver/fwcamera/sensor_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace CV::regmap {
namespace {

TEST(SensorNames, NamesAcrossTheTable) {
    struct Case {
        std::uint32_t model;
        const char* name;
    };
    const Case cases[] = {
        {0, "KAF1400"},
        {3, "KAF4200"},
        {11, "S70311006"},
        {15, "VQE3618L"},
        {16, "KAI-2001 Quartz Glass"},
        {27, "KAI-1020CM AR Glass"},
        {45, "KAI-1020CM No Glass"},
        {46, "KAI-2020M AR Glass"},
        {53, "KAI-2020CM AR Glass"},
        {65, "KAI-2021CM No Glass"},
        {75, "KAI-4021CM No Glass"},
        {76, "KAF-3200"},
        {77, "KAF-3200"},
        // Past the table: the unknown text, never a read past its end.
        {78, "Unknown"},
        {1000, "Unknown"},
        {0xFFFFFFFFu, "Unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(SensorModelName(c.model)), c.name) << c.model;
}

TEST(SensorPixels, PitchAndFullWellByModel) {
    struct Case {
        std::uint32_t model;
        std::uint32_t pitch;
        std::uint32_t fullWell;
    };
    const Case cases[] = {
        {0, 0, 0},         {3, 0, 0},          {4, 6700, 36000},    {5, 6700, 36000},
        {6, 6450, 22000},  {7, 6450, 22000},   {8, 4650, 10000},    {9, 4650, 10000},
        {10, 3450, 0},     {11, 0, 0},         {12, 3400, 0},       {13, 0, 0},
        {14, 0, 0},        {15, 13700, 22000}, {16, 0, 0},          {19, 0, 0},
        {20, 7400, 80000}, {23, 7400, 80000},  {24, 0, 0},          {33, 0, 0},
        {34, 7400, 80000}, {39, 7400, 80000},  {40, 0, 0},          {45, 0, 0},
        {46, 7400, 80000}, {75, 7400, 80000},  {76, 6800, 55000},   {77, 6800, 55000},
        {78, 16000, 0},    {79, 0, 0},         {0xFFFFFFFFu, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SensorPixelPitch(c.model), c.pitch) << c.model;
        EXPECT_EQ(SensorFullWellCapacity(c.model), c.fullWell) << c.model;
    }
}

}  // namespace
}  // namespace CV::regmap
