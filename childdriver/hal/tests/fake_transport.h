// A transport that records the calls the HAL sends it.
#pragma once

#include <string>
#include <vector>

#include "childdriver/hal/hal_transport.h"

namespace hal::testing {

// Stands in for a real transport and touches no device. Most calls go through Record, which logs
// the method's name in order and returns the answer given at construction; a test then compares
// the log with what it expected. Listing has its own status, so it can succeed while other calls
// fail, or the reverse.
class FakeTransport : public Transport {
public:
    explicit FakeTransport(HALStatus answer = HAL_OK) : answer_(answer) {}

    std::vector<std::string> calls;
    std::vector<HALCamera> listing;  // what ListCameras gives
    HALStatus listStatus = HAL_OK;
    std::uint32_t listedMaxCount = 0;
    // Captured on entry to Connect, so a test can see which slot size the record carried at that
    // moment.
    std::uint32_t slotBytesAtConnect = 0;
    // Kept from the last Connect, so a test can invoke them as a transport would.
    ConnectCallbacks callbacks;
    int terminated = 0;

    void PrepareListing() override { calls.push_back("PrepareListing"); }
    HALStatus ListCameras(std::uint32_t, std::uint32_t, std::uint32_t maxCount,
                          std::vector<HALCamera>& out) override {
        calls.push_back("ListCameras");
        listedMaxCount = maxCount;
        // Replaces what the caller had and ignores maxCount, which is only noted.
        out = listing;
        return listStatus;
    }
    // Counted apart and not added to calls.
    void Terminate() override { ++terminated; }

    HALStatus Connect(HALCamera& camera, std::uint16_t, const ConnectCallbacks& cb) override {
        slotBytesAtConnect = camera.slotBytes;
        callbacks = cb;
        return Record("Connect");
    }
    HALStatus Disconnect(HALCamera&) override { return Record("Disconnect"); }
    HALStatus WriteData(const HALCamera&, std::uint32_t, const std::uint32_t*,
                        std::uint32_t) override {
        return Record("WriteData");
    }
    HALStatus ReadData(const HALCamera&, std::uint32_t, std::uint32_t*, std::uint32_t) override {
        return Record("ReadData");
    }
    HALStatus StartStreaming(const HALCamera&, std::uint32_t, std::uint16_t) override {
        return Record("StartStreaming");
    }
    HALStatus StopStreaming(const HALCamera&, std::uint32_t) override {
        return Record("StopStreaming");
    }
    HALStatus WaitingForFrame(const HALCamera&) override { return Record("WaitingForFrame"); }
    HALStatus StopWaitingForFrame(const HALCamera&) override {
        return Record("StopWaitingForFrame");
    }
    HALStatus FastestPacketSizeSupported(const HALCamera&, std::uint16_t& bytes) override {
        // Filled in even when the answer is a failure.
        bytes = 5000;
        return Record("FastestPacketSizeSupported");
    }
    HALStatus ConnectionSpeed(const HALCamera&, std::uint16_t& megabits) override {
        megabits = 400;
        return Record("ConnectionSpeed");
    }
    HALStatus ReallocateBandwidth(HALCamera&, std::uint16_t, std::uint16_t) override {
        return Record("ReallocateBandwidth");
    }

private:
    HALStatus Record(const char* call) {
        calls.push_back(call);
        return answer_;
    }
    HALStatus answer_;
};

}  // namespace hal::testing
