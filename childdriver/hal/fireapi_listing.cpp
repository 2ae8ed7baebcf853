// Listing the maker's cameras on every FireWire adapter.
#include <bit>
#include <cstring>

#include "childdriver/hal/fireapi_bus.h"
#include "childdriver/hal/fireapi_operations.h"
#include "platform/sys/last_error.h"

namespace hal::fireapi {
namespace {

HALStatus EnumerationFailed() {
    orva::sys::SetLastError(orva::sys::kErrorFileNotFound);
    return HAL_ERR_CONNECT;
}

// Nodes 0 to 62 that the adapter reports present.
HALStatus PresentNodes(C1394Handle adapter, std::uint64_t& mask) {
    // The buffer serves both ways: it carries the bus number in its first two bytes and comes back
    // holding the 64-bit node mask.
    std::uint8_t buffer[8] = {};
    const std::uint16_t localBus = C1394_LOCAL_BUS;
    std::memcpy(buffer, &localBus, sizeof localBus);
    if (C1394QueryInformation(adapter, C1394_INFO_PRESENT_NODES, buffer, sizeof buffer, nullptr, 0) !=
        C1394_SUCCESS) {
        return EnumerationFailed();
    }
    std::memcpy(&mask, buffer, sizeof mask);
    // The shift is 63, so bits 0 to 62 survive and bit 63 is dropped.
    mask &= (std::uint64_t{1} << (kHighestNode + 1)) - 1;
    return HAL_OK;
}

// Walks adapters, then nodes, then probes each matching camera. It keeps references to the
// caller's list and connection factory, so it must not outlive them.
class Lister {
public:
    Lister(std::uint32_t modelAddress, std::uint32_t altModelAddress, std::uint32_t maxCount,
           const NewConnection& newConnection, std::vector<HALCamera>& out)
        : modelAddress_(modelAddress),
          altModelAddress_(altModelAddress),
          maxCount_(maxCount),
          newConnection_(newConnection),
          out_(out) {}

    HALStatus Run() {
        if (C1394Initialize() != C1394_SUCCESS) return EnumerationFailed();
        AdapterList ids{};
        const std::uint32_t adapters = GetAdapters(ids);
        HALStatus status = HAL_OK;
        // The first failure ends the whole listing, but cameras found before it remain in the
        // list.
        for (std::uint32_t j = 0; j < adapters && status == HAL_OK && !Full(); ++j) {
            status = ListAdapter(j, ids[j]);
        }
        // FireAPI stays initialised for the cameras that could be reached.
        if (!anyConnected_) C1394Terminate();
        return status;
    }

private:
    bool Full() const { return out_.size() >= maxCount_; }

    HALStatus ListAdapter(std::uint32_t index, const C1394AdapterId& id) {
        // Stays open while the nodes are probed. Connect opens the same adapter again in that time
        // and accepts C1394_ADAPTER_ALREADY_OPEN.
        HeldAdapter adapter;
        if (adapter.Open(id) != C1394_SUCCESS) return EnumerationFailed();
        std::uint64_t mask = 0;
        if (const HALStatus s = PresentNodes(adapter.Get(), mask); s != HAL_OK) return s;
        // Clearing the lowest set bit visits nodes in ascending order: a mask of binary 1010 gives
        // node 1, then node 3.
        for (; mask != 0 && !Full(); mask &= mask - 1) {
            const auto node = static_cast<std::uint32_t>(std::countr_zero(mask));
            if (const HALStatus s = ListNode(adapter.Get(), index, node); s != HAL_OK) return s;
        }
        return HAL_OK;
    }

    HALStatus ListNode(C1394Handle adapter, std::uint32_t adapterIndex, std::uint32_t node) {
        // Node 5, for example, becomes 0xFFC5.
        const auto nodeAddress = static_cast<std::uint16_t>(kLocalNodeBase | node);
        std::uint32_t rootEntry = 0;
        // The first read only wakes the node's ROM; its result tells nothing.
        C1394ReadNode(adapter, nodeAddress, kRomRootFirstEntry, kRegisterSpaceHigh, 4, &rootEntry, nullptr,
                      nullptr);
        std::array<std::uint8_t, 8> uniqueId{};
        // Read as raw bytes without conversion, because Connect passes the id to C1394OpenDevice
        // in bus order.
        if (C1394ReadNode(adapter, nodeAddress, kRomUniqueId, kRegisterSpaceHigh, 8, uniqueId.data(), nullptr,
                          nullptr) != C1394_SUCCESS) {
            return HAL_OK;  // not a node to look at
        }
        // Unlike the id read above, a failure here ends the listing. ReadQuadlets returns host
        // order, which the company id comparison below relies on.
        if (ReadQuadlets(adapter, nodeAddress, kRomRootFirstEntry, &rootEntry, 1) != HAL_OK) {
            return EnumerationFailed();
        }
        if ((rootEntry & 0xFFFFFFu) != kMakerCompanyId) return HAL_OK;

        // Requested only once the maker's id has matched, so other nodes leave no connection
        // record behind. Node address, unique id and adapter index must be filled in before Probe,
        // since Connect uses them.
        FireApiConnection& c = newConnection_();
        c.adapter = adapter;
        c.nodeAddress = nodeAddress;
        c.uniqueId = uniqueId;
        c.adapterIndex = adapterIndex;
        HALCamera record{};
        record.index = static_cast<std::uint32_t>(out_.size());
        record.transport = HAL_TRANSPORT_FIREAPI;
        record.transportState = &c;
        if (const HALStatus s = Probe(c, record); s != HAL_OK) return s;
        out_.push_back(record);
        return HAL_OK;
    }

    // Connects once: a camera held elsewhere is marked, any other camera
    // gives its model quadlet.
    HALStatus Probe(FireApiConnection& c, HALCamera& record) {
        // The callbacks are empty, as this connection only reads the model and is closed again.
        const HALStatus connected = Connect(c, ConnectCallbacks{});
        if (connected == HAL_ERR_IN_USE) {
            // The camera is still listed, with its model quadlet left at 0 because it could not be
            // read.
            record.inUseElsewhere = 1;
            return HAL_OK;
        }
        if (connected != HAL_OK) return connected;
        // The alternative address is tried only when the first read fails. A modelAddress of 0
        // skips both reads and leaves the model quadlet at 0.
        if (modelAddress_ != 0 && ReadData(c, modelAddress_, &record.modelWord, 1) != HAL_OK) {
            if (const HALStatus s = ReadData(c, altModelAddress_, &record.modelWord, 1); s != HAL_OK) {
                // Gives back the handles and the camera's entry in the table of cameras in use;
                // the read error is what gets reported.
                Disconnect(c);
                return s;
            }
        }
        if (const HALStatus s = Disconnect(c); s != HAL_OK) return s;
        anyConnected_ = true;
        return HAL_OK;
    }

    const std::uint32_t modelAddress_;
    const std::uint32_t altModelAddress_;
    const std::uint32_t maxCount_;
    const NewConnection& newConnection_;
    std::vector<HALCamera>& out_;
    // Set only after a complete connect and disconnect. Cameras in use elsewhere do not count, so
    // a listing that finds nothing else terminates FireAPI.
    bool anyConnected_ = false;
};

}  // namespace

HALStatus ListCameras(std::uint32_t modelAddress, std::uint32_t altModelAddress, std::uint32_t maxCount,
                      const NewConnection& newConnection, std::vector<HALCamera>& out) {
    // Record indexes are taken from the list's size, so starting empty makes them run from 0.
    out.clear();
    return Lister(modelAddress, altModelAddress, maxCount, newConnection, out).Run();
}

}  // namespace hal::fireapi
