// The host the EM library's suites run on: a virtual clock, the 1394 bus
// stand-in with simulated EM cameras of given descriptions and the EM kernel
// driver, and the library's device layer attached to the process, as the
// deliverable's constructor would, with the public layer's retries query
// standing in for the public layer. Also a scripted device registered under
// the contract's interface for what the real driver never does.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/eventually.h"
#include "common/testing/virtual_time.h"
#include "emlib/ddi/ddi.h"
#include "emlib/ddi/ddi_internal.h"
#include "kernel/em1394/tests/em_fixture.h"
#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"

namespace orva::emlib::testing {

using Bytes = std::vector<std::uint8_t>;
using em1394::testing::EmSystem;

inline i16 RetriesThroughDeviceLayer(i16 hcam, u16* retries) {
    return pd_driver_get_retries(hcam, retries) == 0 ? 1 : 0;
}

// N simulated EM cameras (distinct chip ids) of the default description.
inline std::vector<sim::emcam::EmCameraDescription> Cameras(int n) {
    std::vector<sim::emcam::EmCameraDescription> cameras(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) cameras[static_cast<std::size_t>(i)].chipId = 0x100 + i;
    return cameras;
}

class EmHost {
public:
    explicit EmHost(std::vector<sim::emcam::EmCameraDescription> cameras = Cameras(1),
                    bus1394::Settings settings = {})
        : scope_(clock) {
        system = std::make_unique<EmSystem>(std::move(cameras), settings);
        SetRetriesQuery(&RetriesThroughDeviceLayer);
        SetModulePathOverride("/opt/orva/lib/libCvEMCam.so");
        ProcessAttach();
    }
    ~EmHost() {
        pd_ddi_uninit();
        ProcessDetach();
        SetPublicHooks({});
        SetModulePathOverride("");
        system.reset();
    }
    EmHost(const EmHost&) = delete;
    EmHost& operator=(const EmHost&) = delete;

    sim::emcam::EmCamera& Camera(int i = 0) {
        return *system->cameras.at(static_cast<std::size_t>(i));
    }

    // Runs call on a thread of its own while the clock moves on in steps of
    // 10 ms per real millisecond; the virtual milliseconds it took. The step
    // is small so that a call slow to reach its wait on a loaded machine
    // overshoots a time-out by little.
    std::uint64_t RunAdvancing(const std::function<void()>& call) {
        std::atomic<bool> done{false};
        const std::uint64_t start = clock.NowMicros();
        std::thread t([&] {
            call();
            done = true;
        });
        orva::testing::LetOthersRun();
        orva::testing::AdvanceUntil(clock, 10'000, [&] { return done.load(); });
        t.join();
        return (clock.NowMicros() - start) / 1000;
    }

    sys::VirtualClock clock;
    std::unique_ptr<EmSystem> system;

private:
    sys::ScopedClock scope_;
};

// Checks that the notification thread of a camera holds the device's one
// notification slot. It first waits until the thread reports its request
// pending, and only then sends a request of its own: a probe racing the
// thread could take the free slot first, and the thread, refused, would end.
// The probe's handle stays open while the object lives, since its cleanup
// would end the pending request, as every cleanup does.
class NotificationProbe {
public:
    explicit NotificationProbe(i16 index)
        : index_(index),
          probe_(devio::CreateFile(Ddi().Cam[index].device_path,
                                   devio::kGenericRead | devio::kGenericWrite, 1,
                                   devio::kFlagOverlapped)) {}
    ~NotificationProbe() {
        if (probe_ != devio::kInvalidHandle) devio::CloseHandle(probe_);
    }
    NotificationProbe(const NotificationProbe&) = delete;
    NotificationProbe& operator=(const NotificationProbe&) = delete;

    // Waits until the thread's request is pending; then a second request
    // must be refused as not ready (an accepted one is taken back).
    bool WaitPending() {
        if (!orva::testing::Eventually([&] { return NotificationRequestPending(index_); }))
            return false;
        em1394::KelboNotificationCB request{3, 0, 0, 0};
        devio::Overlapped overlapped;
        std::uint32_t bytes = 0;
        devio::DeviceIoControl(probe_, em1394::PD_EVENT_NOTIFICATION_REQUEST, &request,
                               sizeof request, &request, sizeof request, &bytes, &overlapped);
        const std::uint32_t error = sys::GetLastError();
        if (error == devio::ErrorFromStatus(wdm::STATUS_DEVICE_NOT_READY)) return true;
        if (error == sys::kErrorIoPending) {
            devio::CancelIo(probe_);
            devio::GetOverlappedResult(probe_, overlapped, &bytes, true);
        }
        return false;
    }

private:
    i16 index_;
    devio::Handle probe_;
};

// A device under the contract's interface that answers as a test scripts it.
class ScriptedDevice : public devio::DeviceDriver {
public:
    // --- what it answers -------------------------------------------------------
    std::atomic<u16> version{0x0200};
    std::vector<std::int32_t> openStatuses{0};  // per PD_CAM_OPEN; -1 fails the request
    std::atomic<u32> camStat{em1394::kStatusDone};
    std::atomic<u32> bytesLeft{0}, frameCount{0};
    std::atomic<bool> statusFails{false};
    std::atomic<bool> abortNever{false};
    std::atomic<bool> stackedReply{false};  // PD_CHECK_STACKED_INTS fails: a reply waits
    std::atomic<bool> versionFails{false};
    std::atomic<bool> writeFails{false};  // the write is refused (IOSend stays clear)
    std::atomic<bool> signalSend{true};   // a write sets IOSend
    std::atomic<bool> signalRecv{true};   // a write sets IORecv as well
    em1394::InterruptCounts counts{};
    Bytes reply;

    // --- what it saw ---------------------------------------------------------------
    std::vector<u32> Codes() {
        std::lock_guard lock(mutex_);
        return codes_;
    }
    std::vector<Bytes> Writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        codes_.clear();
        writes_.clear();
    }

    void Control(const std::shared_ptr<devio::IoRequest>& request) override {
        const u32 code = request->Code();
        {
            std::lock_guard lock(mutex_);
            codes_.push_back(code);
        }
        const auto in = request->Input();
        auto answer = [&](const auto& value) {
            request->Complete(
                0, std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value));
        };
        if (code == em1394::PD_CAM_OPEN) {
            std::int32_t status = 0;
            {
                std::lock_guard lock(mutex_);
                if (opens_ < openStatuses.size()) status = openStatuses[opens_];
                ++opens_;
            }
            if (in.size() >= sizeof block_) std::memcpy(&block_, in.data(), sizeof block_);
            if (status < 0) {
                request->Complete(sys::kErrorGenFailure);
                return;
            }
            answer(static_cast<u16>(status));
        } else if (code == em1394::PD_GET_VER) {
            if (versionFails) {
                request->Complete(sys::kErrorGenFailure);
                return;
            }
            answer(em1394::DriverVersion{version.load(), 1, 0});
        } else if (code == em1394::PD_GET_IMAGE_DATA_STATUS) {
            if (statusFails) {
                request->Complete(sys::kErrorGenFailure);
                return;
            }
            answer(em1394::ImageDataStatus{camStat.load(), bytesLeft.load(), frameCount.load()});
        } else if (code == em1394::PD_SET_IMAGE_DATA_IDLE) {
            camStat = em1394::kStatusNoBuffer;
            if (!abortNever) devio::SetEvent(block_.abort);
            request->Complete(0);
        } else if (code == em1394::PD_CLEANUP_IMAGE_DATA_IDLE) {
            camStat = em1394::kStatusDone;
            answer(u16{0});
        } else if (code == em1394::PD_CHECK_STACKED_INTS) {
            request->Complete(stackedReply ? sys::kErrorGenFailure : 0);
        } else if (code == em1394::PD_GET_RETRIES) {
            answer(u16{1000});
        } else if (code == em1394::PD_GET_IRQCOUNT) {
            answer(counts);
        } else if (code == em1394::PD_EVENT_NOTIFICATION_REQUEST) {
            // Kept until the handle closes, as the driver keeps it.
        } else if (code == em1394::PD_SET_IMAGE_DATA_ACTIVE ||
                   code == em1394::PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF) {
            camStat = em1394::kStatusAcquiring;
            request->Complete(0);
        } else {
            request->Complete(0);
        }
    }

    u32 Write(std::span<const std::uint8_t> data, u32* written) override {
        {
            std::lock_guard lock(mutex_);
            writes_.emplace_back(data.begin(), data.end());
        }
        *written = 0;
        if (writeFails) return sys::kErrorGenFailure;
        *written = static_cast<u32>(data.size());
        if (signalSend) devio::SetEvent(block_.ioSend);
        if (signalRecv) devio::SetEvent(block_.ioRecv);
        return 0;
    }

    u32 Read(std::span<std::uint8_t> buffer, u32* read) override {
        const std::size_t n = std::min(buffer.size(), reply.size());
        if (n > 0) std::memcpy(buffer.data(), reply.data(), n);
        *read = static_cast<u32>(buffer.size());
        return 0;
    }

private:
    std::mutex mutex_;
    std::vector<u32> codes_;
    std::vector<Bytes> writes_;
    std::size_t opens_ = 0;
    em1394::CameraEventBlock block_{};
};

// A host without EM cameras and one scripted device as camera 0.
class ScriptedHost : public EmHost {
public:
    ScriptedHost()
        : EmHost(std::vector<sim::emcam::EmCameraDescription>{}),
          device(std::make_shared<ScriptedDevice>()),
          registration_(std::make_unique<devio::InterfaceRegistration>(
              em1394::testing::ContractGuid(), "\\\\?\\scripted-em#0", device)) {}
    ~ScriptedHost() {
        pd_ddi_uninit();
        registration_.reset();
    }

    std::shared_ptr<ScriptedDevice> device;

private:
    std::unique_ptr<devio::InterfaceRegistration> registration_;
};

}  // namespace orva::emlib::testing
