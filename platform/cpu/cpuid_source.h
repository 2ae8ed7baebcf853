// Where the primitive library's processor queries get their CPUID answers.
//
// Production code reads the processor it runs on. Tests install a FakeCpuid
// built from register dumps, so every classification branch can be reached on
// any host.
#pragma once

#include <cstdint>

namespace orva::cpu {

struct CpuidRegs {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

class CpuidSource {
public:
    virtual ~CpuidSource() = default;

    // True when the processor has the CPUID instruction (the EFLAGS ID bit
    // can be toggled).
    virtual bool HasCpuid() const = 0;

    // The registers CPUID returns for leaf and subleaf. Only meaningful when
    // HasCpuid() is true.
    virtual CpuidRegs Query(std::uint32_t leaf, std::uint32_t subleaf = 0) const = 0;

    // Extended control register 0 (XGETBV 0): which register states the
    // operating system saves on a context switch. 0 when the processor does
    // not report OSXSAVE (leaf-1 ECX bit 27), where XGETBV does not exist.
    virtual std::uint64_t ReadXcr0() const = 0;
};

// The processor this program runs on, through <cpuid.h>.
class RealCpuid final : public CpuidSource {
public:
    bool HasCpuid() const override;
    CpuidRegs Query(std::uint32_t leaf, std::uint32_t subleaf = 0) const override;
    std::uint64_t ReadXcr0() const override;
};

// The source in force for the process: the real processor unless a test has
// installed another one.
const CpuidSource& CurrentCpuid();

// Installs source as the process CPUID source until the guard is destroyed
// (tests). The source must outlive the guard.
class ScopedCpuidSource {
public:
    explicit ScopedCpuidSource(const CpuidSource& source);
    ~ScopedCpuidSource();
    ScopedCpuidSource(const ScopedCpuidSource&) = delete;
    ScopedCpuidSource& operator=(const ScopedCpuidSource&) = delete;

private:
    const CpuidSource* previous_;
};

}  // namespace orva::cpu
