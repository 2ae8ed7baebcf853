// The machine-wide table of FireWire cameras in use, shared by every process
// under the name "404B602C-4181-4d11-A184-AB30190B8DCD".
//
// A camera is named by its adapter's index in the adapter list and its node
// number (the lower 6 bits of its node address). Each camera has its own slot,
// and a claim is one compare-exchange on that slot, so two processes can never
// both hold one camera. A slot holds its claimant's process token; a claim
// whose process has ended counts as free, as the platform's mapping would have
// vanished with it.
#pragma once

#include <cstdint>

#include "platform/shm/shared_memory.h"

namespace orva::shm {

class CamerasInUseTable {
public:
    static constexpr const char* kName = "404B602C-4181-4d11-A184-AB30190B8DCD";
    static constexpr std::uint32_t kMaxAdapters = 16;
    static constexpr std::uint32_t kMaxNodes = 63;  // node numbers 0 to 62

    enum class ClaimResult {
        Claimed,  // the camera is now this process's
        InUse,    // a running process (this one included) holds it
        Invalid,  // table not open, or adapter or node out of range
    };

    // Maps the table; false, with the last error set, when that fails or the
    // mapping holds another layout.
    bool Open();
    void Close() { memory_.Close(); }
    bool IsOpen() const { return memory_.Valid(); }

    ClaimResult TryClaim(std::uint32_t adapterIndex, std::uint32_t nodeNumber);
    // Frees the camera when this process holds it; false otherwise.
    bool Release(std::uint32_t adapterIndex, std::uint32_t nodeNumber);

    bool InUse(std::uint32_t adapterIndex, std::uint32_t nodeNumber) const;
    // Cameras held by running processes.
    std::uint32_t CountInUse() const;

private:
    struct Layout;
    Layout* layout() const;
    SharedMemory memory_;
};

}  // namespace orva::shm
