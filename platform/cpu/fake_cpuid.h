// A processor made of CPUID register dumps, for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/cpu/cpuid_source.h"

namespace orva::cpu {

// One recorded CPUID answer.
struct CpuidDump {
    std::uint32_t leaf = 0;
    std::uint32_t subleaf = 0;
    CpuidRegs regs;
};

class FakeCpuid final : public CpuidSource {
public:
    // A processor without the CPUID instruction.
    FakeCpuid() = default;

    // A processor that answers the dumped leaves; any other leaf reads as zeros.
    explicit FakeCpuid(std::vector<CpuidDump> dumps) : hasCpuid_(true), dumps_(std::move(dumps)) {}

    bool HasCpuid() const override { return hasCpuid_; }
    CpuidRegs Query(std::uint32_t leaf, std::uint32_t subleaf = 0) const override;
    std::uint64_t ReadXcr0() const override { return xcr0_; }

    // Replaces (or adds) the answer of one leaf.
    void Set(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegs regs);

    // The value XGETBV 0 reads (0 until set).
    void SetXcr0(std::uint64_t xcr0) { xcr0_ = xcr0; }

private:
    bool hasCpuid_ = false;
    std::vector<CpuidDump> dumps_;
    std::uint64_t xcr0_ = 0;
};

}  // namespace orva::cpu
