/*
 * Answers CPUID queries by a linear search for an exact leaf and subleaf, where the first match
 * wins.
 */
#include "platform/cpu/fake_cpuid.h"

namespace orva::cpu {

CpuidRegs FakeCpuid::Query(std::uint32_t leaf, std::uint32_t subleaf) const {
    for (const CpuidDump& d : dumps_) {
        if (d.leaf == leaf && d.subleaf == subleaf) return d.regs;
    }
    return CpuidRegs{};
}

void FakeCpuid::Set(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegs regs) {
    // Turns even a default-constructed fake into one that reports CPUID.
    hasCpuid_ = true;
    for (CpuidDump& d : dumps_) {
        if (d.leaf == leaf && d.subleaf == subleaf) {
            d.regs = regs;
            return;
        }
    }
    dumps_.push_back({leaf, subleaf, regs});
}

}  // namespace orva::cpu
