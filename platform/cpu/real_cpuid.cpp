// CPUID and the EFLAGS identification bit of the processor this program runs on.
#include <cpuid.h>
#include <x86intrin.h>

#include "platform/cpu/cpuid_source.h"

namespace orva::cpu {
namespace {

constexpr unsigned long long kEflagsId = 0x200000;  // bit 21, the ID flag
constexpr std::uint32_t kOsxsave = 1U << 27;        // leaf-1 ECX: XGETBV is enabled

}  // namespace

bool RealCpuid::HasCpuid() const {
    // The processor has CPUID when software can flip the ID flag.
    const unsigned long long original = __readeflags();
    __writeeflags(original ^ kEflagsId);
    const unsigned long long flipped = __readeflags();
    __writeeflags(original);
    return ((original ^ flipped) & kEflagsId) != 0;
}

CpuidRegs RealCpuid::Query(std::uint32_t leaf, std::uint32_t subleaf) const {
    CpuidRegs r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

std::uint64_t RealCpuid::ReadXcr0() const {
    if ((Query(1).ecx & kOsxsave) == 0) return 0;
    // XGETBV with ECX = 0, written as an instruction so this file needs no
    // instruction-set flag.
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t{hi} << 32) | lo;
}

}  // namespace orva::cpu
