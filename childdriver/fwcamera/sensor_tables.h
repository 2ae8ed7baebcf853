// Sensor (CCD) models: names, pixel pitch and full-well capacity by the
// sensor model number that the configuration block reports.
#pragma once

#include <cstdint>

namespace CV::regmap {

// Number of sensor model numbers with a name (0 to 77).
inline constexpr std::uint32_t kSensorModelNameCount = 78;
// Name answered for a sensor model number outside the name table.
inline constexpr const char kUnknownSensorModel[] = "Unknown";

// Name of a sensor model number; "Unknown" outside the table.
const char* SensorModelName(std::uint32_t sensorModel);
// Pixel pitch in nanometres; 0 when not known.
std::uint32_t SensorPixelPitch(std::uint32_t sensorModel);
// Full-well capacity in electrons; 0 when not known.
std::uint32_t SensorFullWellCapacity(std::uint32_t sensorModel);

}  // namespace CV::regmap
