// The lists a model class answers: symmetrical binning factors, readout
// frequencies and trigger modes, each kept as a table of named lists.
#pragma once

#include <cstdint>
#include <vector>

namespace CV {

// Symmetrical binning lists of the model classes.
enum class BinningList : std::uint8_t { A, B, C, D, E, F };

// What decides the optional tail of a binning list.
struct BinningFacts {
    std::uint32_t firmware = 0;
    // Configuration version at least 2.2 and the binning-8 flag set.
    bool eightByEight = false;
};

// Appends the list's factors in order; list F empties `modes` instead.
void AppendBinningModes(BinningList list, const BinningFacts& facts,
                        std::vector<std::uint32_t>& modes);

// Readout frequency lists (MHz). Base stands for the FireWire camera's own
// list, which the model classes leave to it: it appends nothing here.
enum class ReadoutList : std::uint8_t { Base, R1, R2, R3, R4 };

void AppendReadoutFrequencies(ReadoutList list, std::vector<float>& frequencies);

// Trigger mode lists of the models that differ from the FireWire camera's
// (Base, left to it: nothing appended here): T gives 0-7, Fixed 0 and 5 only;
// both give 0 and 5 while RGB filter cycling is on.
enum class TriggerList : std::uint8_t { Base, T, Fixed };

void AppendTriggerModes(TriggerList list, bool filterCycling, std::vector<std::uint32_t>& modes);

}  // namespace CV
