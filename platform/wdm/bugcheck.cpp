/*
 * Turns a broken driver-model rule into a BugcheckReport and hands it to the handler in force.
 * Both Bugcheck overloads end in Deliver, which gives the report to the current
 * ScopedBugcheckRecorder or, if there is none, writes it as text and aborts the process. With a
 * recorder in place Bugcheck returns, so its callers need a workable path after the call.
 * RecorderMutex guards the choice of recorder and each recorder's mutex_ guards its own list;
 * where both are held, RecorderMutex is taken first.
 */
#include "platform/wdm/bugcheck.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "platform/debug_output/debug_output.h"

namespace orva::wdm {
namespace {

// The size is written out, so a new check needs both a row here and a larger count. A check
// without a row is reported as "unknown check".
constexpr std::array<std::pair<Check, std::string_view>, 25> kCheckNames{{
    {Check::PassiveOnlyCall, "passive-only call"},
    {Check::WaitAtRaisedIrql, "wait at raised IRQL"},
    {Check::IrqlMisuse, "IRQL misuse"},
    {Check::SpinLockTakenTwice, "spin lock taken twice"},
    {Check::SpinLockReleaseMisuse, "spin lock release misuse"},
    {Check::LockOrderInversion, "lock order inversion"},
    {Check::PoolBadFree, "bad pool free"},
    {Check::PoolLeak, "pool leak"},
    {Check::IrpCompletedTwice, "IRP completed twice"},
    {Check::IrpCompletedWithCancelRoutine, "IRP completed with cancel routine set"},
    {Check::IrpCompletedPending, "IRP completed with STATUS_PENDING"},
    {Check::PendingWithoutMark, "STATUS_PENDING without IoMarkIrpPending"},
    {Check::IrpStackOverflow, "IRP sent past its last stack location"},
    {Check::IrpFreedWhileHeld, "IRP freed while a driver holds it"},
    {Check::IrpLeak, "IRP leak"},
    {Check::MdlFreedWhileLocked, "MDL freed while locked or mapped"},
    {Check::MdlMisuse, "MDL misuse"},
    {Check::MdlLeak, "MDL leak"},
    {Check::ObjectReferenceMisuse, "object reference misuse"},
    {Check::ObjectLeak, "object reference leak"},
    {Check::PowerIrpNotStarted, "missing PoStartNextPowerIrp"},
    {Check::PowerIrpStartedTwice, "second PoStartNextPowerIrp"},
    {Check::LockedPagesAtProcessEnd, "locked pages at process end"},
    {Check::DeviceLeak, "device leak"},
    {Check::ThreadLeak, "thread leak"},
}};

sys::CheckedMutex& RecorderMutex() {
    static sys::CheckedMutex m;
    return m;
}

// Returns a reference so that a recorder can replace the pointer itself. Hold RecorderMutex while
// reading or writing it.
ScopedBugcheckRecorder*& CurrentRecorder() {
    static ScopedBugcheckRecorder* recorder = nullptr;
    return recorder;
}

}  // namespace

std::string_view CheckName(Check check) {
    for (const auto& [c, name] : kCheckNames) {
        if (c == check) return name;
    }
    return "unknown check";
}

std::string PlaceOf(const Where& where) {
    std::string_view file = where.file_name();
    if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    return std::string(file) + ":" + std::to_string(where.line_number());
}

void Deliver(const BugcheckReport& report) {
    {
        // Held across Add: the recorder's destructor needs this lock too, so the recorder cannot
        // go away while the report is being stored.
        sys::CheckedLock lock(RecorderMutex());
        if (ScopedBugcheckRecorder* recorder = CurrentRecorder()) {
            recorder->Add(report);
            return;
        }
    }
    std::string text = "BUGCHECK (" + std::string(CheckName(report.check)) +
                       "): " + report.message + " at " + report.place;
    if (!report.otherPlace.empty()) text += " (earlier: " + report.otherPlace + ")";
    dbgout::Write(text);
    std::abort();
}

void Bugcheck(Check check, std::string message, const Where& where, std::string otherPlace) {
    Bugcheck(check, std::move(message), PlaceOf(where), std::move(otherPlace));
}

void Bugcheck(Check check, std::string message, std::string place, std::string otherPlace) {
    Deliver(BugcheckReport{check, std::move(message), std::move(place), std::move(otherPlace)});
}

ScopedBugcheckRecorder::ScopedBugcheckRecorder() {
    sys::CheckedLock lock(RecorderMutex());
    previous_ = CurrentRecorder();
    CurrentRecorder() = this;
}

// Puts back the recorder that was current at construction, so nested recorders must end in reverse
// order of creation.
ScopedBugcheckRecorder::~ScopedBugcheckRecorder() {
    sys::CheckedLock lock(RecorderMutex());
    CurrentRecorder() = previous_;
}

// Returns a copy, so the caller can go through it while other threads still report.
std::vector<BugcheckReport> ScopedBugcheckRecorder::Reports() const {
    sys::CheckedLock hold(mutex_);
    return reports_;
}

std::size_t ScopedBugcheckRecorder::Count(Check check) const {
    sys::CheckedLock hold(mutex_);
    std::size_t n = 0;
    for (const auto& r : reports_) n += r.check == check ? 1 : 0;
    return n;
}

void ScopedBugcheckRecorder::Clear() {
    sys::CheckedLock hold(mutex_);
    reports_.clear();
}

void ScopedBugcheckRecorder::Add(const BugcheckReport& report) {
    sys::CheckedLock hold(mutex_);
    reports_.push_back(report);
}

}  // namespace orva::wdm
