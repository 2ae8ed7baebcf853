/*
 * Keeps the injected fault rules in insertion order and decides whether a transaction should fail.
 * Check passes each transaction through RuleMatches, advances the counter of every rule that fits,
 * and returns the status of the first rule whose failure window covers its own count.
 */
#include "sim/fw1394/fault.h"

#include <algorithm>

namespace orva::sim::fw1394 {

FaultId FaultTable::Add(const FaultRule& rule) {
    entries_.push_back(Entry{nextId_, rule, 0});
    return nextId_++;
}

bool FaultTable::Remove(FaultId id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void FaultTable::Clear() { entries_.clear(); }

std::uint32_t FaultTable::Matches(FaultId id) const {
    for (const Entry& e : entries_)
        if (e.id == id) return e.matches;
    return 0;
}

namespace {

bool RuleMatches(const FaultRule& r, NodeNumber node, std::uint64_t offset, std::size_t length, Op op) {
    if (r.node && *r.node != node) return false;
    // Last byte touched, inclusive: offset 0x100 with length 8 ends at 0x107. A zero length counts
    // as touching one byte.
    const std::uint64_t end = offset + (length ? length - 1 : 0);
    if (end < r.first || offset > r.last) return false;
    if (r.access == FaultRule::Access::Read && op != Op::Read) return false;
    if (r.access == FaultRule::Access::Write && op != Op::Write) return false;
    if (r.access == FaultRule::Access::Lock && op != Op::Lock) return false;
    const Size size = SizeOf(offset, length);
    if (r.kind == FaultRule::Kind::Quadlet && size != Size::Quadlet) return false;
    if (r.kind == FaultRule::Kind::Block && size != Size::Block) return false;
    return true;
}

}  // namespace

std::optional<Status> FaultTable::Check(NodeNumber node, std::uint64_t offset, std::size_t length, Op op) {
    std::optional<Status> result;
    for (Entry& e : entries_) {
        if (!RuleMatches(e.rule, node, offset, length, op)) continue;
        const std::uint32_t attempt = ++e.matches;
        const std::uint64_t start = e.rule.startAttempt;
        // Exclusive end: startAttempt 2 with 3 failures gives 5, so attempts 2, 3 and 4 fail.
        const std::uint64_t end = start + e.rule.failures;  // 64-bit: kAlways does not wrap
        // The loop goes on after a result is found, because later matching rules must still count
        // this attempt.
        if (!result && attempt >= start && attempt < end) result = e.rule.status;
    }
    return result;
}

}  // namespace orva::sim::fw1394
