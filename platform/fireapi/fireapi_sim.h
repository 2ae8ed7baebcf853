// Test and set-up side of the FireAPI stand-in: which simulated buses the
// calls reach, and failures of the calls themselves.
//
// Without an installed host, the first call attaches to the set-up named by
// ORVA_SIM_CONFIG or, without it, to the built-in default (one camera of a
// common model), and runs its isochronous cycles on a thread of its own.
// A test installs its own host with ScopedHost and steps the cycles itself
// (or asks for a cycle thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fireapi/fireapi.h"
#include "sim/fw1394/host.h"

namespace orva::fireapi::setup {

// The calls whose results can be injected and whose use is counted.
enum class Call : std::uint8_t {
    Initialize,
    Terminate,
    GetAdapters,
    OpenAdapter,
    CloseAdapter,
    QueryInformation,
    SetInformation,
    ReadNode,
    WriteNode,
    GetMaxSpeedToNode,
    OpenDevice,
    CloseDevice,
    OpenAdapterChannel,
    CloseAdapterChannel,
    IsochQueue,
    IsochCancel,
    kCount,
};

enum class Cycles : std::uint8_t { Stepped, Threaded };

// Installs host for the process until destroyed: every handle opened before
// becomes invalid, FireAPI is not initialised, injected failures and call
// counts start empty. With Cycles::Threaded each bus runs on a CyclePump.
class ScopedHost {
public:
    explicit ScopedHost(std::shared_ptr<orva::sim::fw1394::Host> host, Cycles cycles = Cycles::Stepped);
    ~ScopedHost();
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;
};

// Links an adapter of the installed host to a host controller of the device
// tree (platform/devinst): the adapter and its nodes are then seen only while
// that controller runs the FireAPI driver. An "[adapter]" of ORVA_SIM_CONFIG
// does the same with its key "host". Installing a host clears every link.
void LinkAdapterToHost(std::uint64_t adapterId, const std::string& instanceId);

// The host the calls reach (attaching the default one when none is installed).
std::shared_ptr<orva::sim::fw1394::Host> CurrentHost();
// The message of a set-up that could not be built (empty when none failed).
std::string SetupError();

// After `skip` calls of `call` that run normally, the next `count` calls
// return `status` without effect. Exceptions: C1394OpenAdapter with
// C1394_ADAPTER_ALREADY_OPEN opens the adapter and returns that value;
// C1394GetAdapters fills the list as usual and returns `status` as its count
// (0: no adapters; above the list's capacity: a count the caller must bound).
void InjectCallResult(Call call, C1394Status status, std::uint32_t count = 1, std::uint32_t skip = 0);
void ClearCallResults();
// Calls of `call` since the host was installed.
std::uint32_t CallCount(Call call);
// Packets a channel received while none of its requests was queued.
std::uint64_t DroppedPackets(C1394Handle channel);


// Hardware-like delivery for benchmarks: packets placed into a channel's
// receive requests in bulk, as the adapter's DMA does, with no bus cycles.
// The open receive channel that claimed bus channel busChannel (0: none).
C1394Handle ChannelClaiming(std::uint8_t busChannel);
// Places count packet images of imageBytes each (the header quadlet,
// big-endian, then the payload) into the channel's queued requests without
// completing them; false, placing nothing, when they lack room.
bool StagePackets(C1394Handle channel, const std::uint8_t* images, std::uint32_t imageBytes,
                  std::uint32_t count);
// Completes the requests the staged packets filled, with one signal of the
// channel's completion event; returns how many completed.
std::uint32_t CompleteStagedRequests(C1394Handle channel);

}  // namespace orva::fireapi::setup
