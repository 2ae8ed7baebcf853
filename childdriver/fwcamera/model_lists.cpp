#include "childdriver/fwcamera/model_lists.h"

#include <array>
#include <span>

namespace CV {

namespace {

struct BinningRow {
    std::vector<std::uint32_t> head;
    // The tail follows only with a firmware at or above this one.
    std::uint32_t tailFirmware;
    std::vector<std::uint32_t> tailEightByEight;
    std::vector<std::uint32_t> tailOtherwise;
};

// Indexed by BinningList (F is handled apart: it empties the list).
const std::array<BinningRow, 5> kBinningLists{{
    {{1, 2, 4, 8}, 0, {}, {}},      // A
    {{1, 2}, 102, {4, 8}, {4, 3}},  // B
    {{1, 2}, 0, {4, 8}, {3, 4}},    // C
    {{1, 2}, 0, {4, 8}, {}},        // D
    {{1, 2}, 0, {}, {}},            // E
}};

const std::array<std::vector<float>, 5> kReadoutLists{{
    {},                          // Base: the FireWire camera's list
    {10.0f, 20.0f, 30.0f},       // R1
    {40.0f, 10.0f, 20.0f},       // R2
    {5.0f, 10.0f, 20.0f},        // R3
    {10.0f, 20.0f},              // R4
}};

constexpr std::array<std::uint32_t, 2> kCyclingTriggers{0, 5};
constexpr std::array<std::uint32_t, 8> kTTriggers{0, 1, 2, 3, 4, 5, 6, 7};

template <typename T, typename List>
void Append(std::vector<T>& out, const List& values) {
    out.insert(out.end(), values.begin(), values.end());
}

}  // namespace

void AppendBinningModes(BinningList list, const BinningFacts& facts,
                        std::vector<std::uint32_t>& modes) {
    if (list == BinningList::F) {
        modes.clear();
        return;
    }
    const BinningRow& row = kBinningLists[static_cast<std::size_t>(list)];
    Append(modes, row.head);
    if (facts.firmware < row.tailFirmware) return;
    Append(modes, facts.eightByEight ? row.tailEightByEight : row.tailOtherwise);
}

void AppendReadoutFrequencies(ReadoutList list, std::vector<float>& frequencies) {
    Append(frequencies, kReadoutLists[static_cast<std::size_t>(list)]);
}

void AppendTriggerModes(TriggerList list, bool filterCycling, std::vector<std::uint32_t>& modes) {
    if (list == TriggerList::Base) return;
    Append(modes, filterCycling || list == TriggerList::Fixed ? std::span<const std::uint32_t>(kCyclingTriggers)
                                                              : std::span<const std::uint32_t>(kTTriggers));
}

}  // namespace CV
