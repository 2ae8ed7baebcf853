/*
 * Keeps one process-wide pointer to the installed CPUID source, where null selects the real
 * processor. Each guard swaps its source in and later restores the pointer it found, so nested
 * guards must end in reverse order.
 */
#include "platform/cpu/cpuid_source.h"

#include <atomic>

namespace orva::cpu {
namespace {

const RealCpuid& TheRealCpuid() {
    static const RealCpuid real;
    return real;
}

std::atomic<const CpuidSource*>& SourceSlot() {
    static std::atomic<const CpuidSource*> slot{nullptr};
    return slot;
}

}  // namespace

const CpuidSource& CurrentCpuid() {
    const CpuidSource* installed = SourceSlot().load(std::memory_order_acquire);
    return installed != nullptr ? *installed : TheRealCpuid();
}

ScopedCpuidSource::ScopedCpuidSource(const CpuidSource& source)
    : previous_(SourceSlot().exchange(&source, std::memory_order_acq_rel)) {}

ScopedCpuidSource::~ScopedCpuidSource() {
    SourceSlot().store(previous_, std::memory_order_release);
}

}  // namespace orva::cpu
