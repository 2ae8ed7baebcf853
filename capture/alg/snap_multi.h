// The summing snap: a chosen number of frames added up pixel by pixel in
// unsigned 32-bit sums, to get images deeper than the camera's. The job runs
// on the session's worker thread and waits at its start (OnBegin) until the
// user has confirmed the count.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/frame_header.h"
#include "capture/session_base.h"

namespace orva::capture {

// Adds count samples to their sums.
void AccumulateFrame8(const std::uint8_t* samples, std::uint32_t* sums, std::size_t count);
void AccumulateFrame16(const std::uint16_t* samples, std::uint32_t* sums, std::size_t count);

// The sums as unsigned 32-bit little-endian values, without header; false
// when the file could not be opened or written whole.
bool WriteRawSums(const std::string& path, const std::vector<std::uint32_t>& sums);
// Each sum in decimal followed by one blank, on one line.
bool WriteTextSums(const std::string& path, const std::vector<std::uint32_t>& sums);

class CAlgSnapMulti : public CAlgBase {
public:
    explicit CAlgSnapMulti(std::uint32_t targetBufferId) : targetId_(targetBufferId) {}

    std::uint32_t Run(Orva_Handle handle, CCameraSession& session) override;
    void Cancel() override { cancel_ = true; }

    // Blocks until the user starts (or cancels).
    virtual void OnBegin() = 0;
    virtual void OnDone() = 0;
    virtual void OnExposing(std::uint32_t exposure) = 0;
    virtual void OnEnd() = 0;

    void SetRequested(std::uint16_t count) { requested_ = count; }
    std::uint16_t Requested() const { return requested_.load(); }
    std::uint16_t Summed() const { return summed_.load(); }
    bool Cancelled() const { return cancel_.load(); }
    const std::vector<std::uint32_t>& Sums() const { return sums_; }
    // Writes the average into the target document (GUI thread, after OnDone);
    // false without one.
    bool StoreAverage();

private:
    Orva_Err MainStep(Orva_Handle handle, CCameraSession& session);
    Orva_Err SummingLoop(Orva_Handle handle);

    std::atomic<std::uint16_t> requested_{1};
    std::atomic<std::uint16_t> summed_{0};
    std::atomic<bool> cancel_{false};
    CapturedFrame captured_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::vector<std::uint32_t> sums_;
    bool sixteenBit_ = false;
    std::uint32_t format_ = 0;
    std::uint32_t exposure_ = 0;
    std::uint32_t targetId_;
};

}  // namespace orva::capture
