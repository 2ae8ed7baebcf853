// The empty base of the driver's classes, with its vector helpers.
#pragma once

#include <cstdint>
#include <vector>

namespace CV {

class CvObject {
public:
    // Empty the vector and keep its capacity, so that refilling it does not
    // allocate again.
    static void EraseVector(std::vector<std::uint16_t>& values);
    static void EraseVector(std::vector<std::uint32_t>& values);
    static void EraseVector(std::vector<float>& values);
};

}  // namespace CV
