// Injected failures of asynchronous transactions.
//
// A rule matches a transaction by node, by the 48-bit address range it
// touches, by direction (read, write, lock) and by size (quadlet or block). Each rule counts the
// transactions it matches; attempts startAttempt .. startAttempt + failures - 1
// (1-based) fail with the rule's status, the others pass. The first rule in
// insertion order that fails a transaction decides its status; every matching
// rule counts the attempt.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "sim/fw1394/types.h"

namespace orva::sim::fw1394 {

struct FaultRule {
    static constexpr std::uint32_t kAlways = std::numeric_limits<std::uint32_t>::max();
    enum class Access : std::uint8_t { Any, Read, Write, Lock };
    enum class Kind : std::uint8_t { Any, Quadlet, Block };

    std::optional<NodeNumber> node;  // every node when empty
    std::uint64_t first = 0;         // lowest 48-bit offset of the range (inclusive)
    std::uint64_t last = ~0ull;      // highest offset of the range (inclusive)
    Access access = Access::Any;
    Kind kind = Kind::Any;
    std::uint32_t startAttempt = 1;
    std::uint32_t failures = kAlways;
    Status status = Status::Busy;

    // Helpers for the common cases.
    static FaultRule Always(NodeNumber node, Status status) {
        FaultRule r;
        r.node = node;
        r.status = status;
        return r;
    }
    static FaultRule AtAddress(NodeNumber node, std::uint64_t offset, std::uint64_t bytes, Status status) {
        FaultRule r;
        r.node = node;
        r.first = offset;
        r.last = offset + (bytes ? bytes - 1 : 0);
        r.status = status;
        return r;
    }
};

using FaultId = std::uint32_t;

// Not thread-safe by itself: the bus serialises access.
class FaultTable {
public:
    FaultId Add(const FaultRule& rule);
    bool Remove(FaultId id);
    void Clear();
    // Transactions the rule has matched so far (0 for an unknown id).
    std::uint32_t Matches(FaultId id) const;

    // Counts the attempt against every matching rule; the injected status,
    // or nothing when the transaction passes.
    std::optional<Status> Check(NodeNumber node, std::uint64_t offset, std::size_t length, Op op);

private:
    struct Entry {
        FaultId id;
        FaultRule rule;
        std::uint32_t matches;
    };
    std::vector<Entry> entries_;
    FaultId nextId_ = 1;
};

}  // namespace orva::sim::fw1394
