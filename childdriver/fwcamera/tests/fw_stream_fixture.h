// A FireWire camera object streaming from one simulated camera through the
// HAL and the FireAPI transport: the bus is stepped by the test, every
// receive request holds one packet (so each packet reaches the assembler as
// soon as it is sent), and the camera's control state is written the way its
// set-up writes it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "childdriver/fwcamera/control_fields.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/fireapi_transport.h"
#include "childdriver/hal/hal_transport.h"
#include "common/testing/temp_dir.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/registry/registry.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/shm/tests/shm_test_support.h"
#include "sim/orvacam/setup.h"

namespace CV::testing {

namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;

inline constexpr std::uint64_t kAdapterId = 0x00E0A100000000A1ull;
inline constexpr std::uint32_t kPacketBytes = 256;
inline constexpr std::uint64_t kTenMillis = 10'000'000;

// The control state a test streams with.
struct ControlState {
    std::uint32_t width = 22;
    std::uint32_t height = 22;
    std::uint32_t bitDepth = 8;  // 8 or 12
    std::uint32_t psn = 5;
    std::uint64_t exposureNs = kTenMillis;
    std::uint32_t triggerKind = 0;  // 0 free run, 1 software trigger
};

// The camera object with what the settings would do written by hand.
class StreamCamera : public CorvantaFWCamera {
public:
    using CorvantaFWCamera::CorvantaFWCamera;

    // The shadow of the state, written quadlet by quadlet, then committed.
    void LoadControl(const ControlState& s, std::uint32_t gainCode) {
        namespace control = regmap::control;
        const std::uint32_t length =
            regmap::CalculateRegisterLength(regmap::kControlLengths, m_info.control.versionQuadlet);
        m_controlShadow.assign(length, 0);
        Set(control::kLittleEndian, 1);
        Set(control::kBitDepthCode, s.bitDepth == 8 ? 0 : 2);
        // 2.5 MHz: packets small enough that every frame takes several.
        Set(control::kReadoutFrequencyCode, 3);
        Set(control::kPSN, s.psn);
        Set(control::kRoiWidth, s.width);
        Set(control::kRoiHeight, s.height);
        Set(control::kGainCode, gainCode);
        Set(control::kExposureHigh, static_cast<std::uint32_t>(s.exposureNs >> 32));
        Set(control::kExposureLow, static_cast<std::uint32_t>(s.exposureNs));
        Set(control::kMaxPacketSize, kPacketBytes);
        Set(control::kTriggerKind, s.triggerKind);
        for (std::uint32_t q = 1; q < length; ++q) Write(q);
        EXPECT_EQ(Commit(), kCamSuccess);
    }
    using CorvantaFWCamera::SetExposure;
    // The commit: a new parameter-set number, then the camera applies.
    CameraStatus Commit() { return UpdateSettingsOnCamera(); }

private:
    void Set(regmap::ControlField field, std::uint32_t value) {
        ASSERT_TRUE(regmap::WriteShadowField(m_controlShadow, field, value));
    }
    void Write(std::uint32_t quadlet) {
        ASSERT_EQ(HAL_CameraWriteData(m_halCamera, m_info.control.address + 4 * quadlet,
                                      &m_controlShadow[quadlet], 1),
                  HAL_OK);
    }
};

// What the image-received callback saw, in order.
class ImageSink {
public:
    struct Seen {
        bool hasImage = false;
        std::uint16_t status = 0;
        std::uint16_t frameNumber = 0;
        std::uint32_t width = 0, height = 0, bitDepth = 0, imageFormat = 0;
        std::uint64_t exposureNs = 0;
        std::vector<std::uint8_t> bytes;
    };

    // Records what the callback was given and gives the image back as
    // FreeImage does (the callback owns what it was given). The image is
    // back in its pool before the record is noted.
    static void* OnImage(CvImageReceivedCallbackStruct* record) {
        Seen seen = Describe(*record);
        CvImagePool::Release(record->image);
        static_cast<ImageSink*>(record->userData)->Add(std::move(seen));
        return nullptr;
    }
    // Notes one record; the image stays the caller's.
    void Record(const CvImageReceivedCallbackStruct& record) { Add(Describe(record)); }
    // What a record shows, and noting it: an image can go between the two.
    static Seen Describe(const CvImageReceivedCallbackStruct& record) {
        Seen seen;
        seen.status = record.status;
        if (const CvExImage* image = record.image) {
            seen.hasImage = true;
            seen.frameNumber = image->GetRollingFrameNumber();
            seen.width = image->GetWidth();
            seen.height = image->GetHeight();
            seen.bitDepth = image->GetBitDepth();
            seen.imageFormat = image->GetImageFormat();
            seen.exposureNs = image->GetExposure();
            const auto* data = static_cast<const std::uint8_t*>(image->GetImageData());
            seen.bytes.assign(data, data + image->GetImageSize());
        }
        return seen;
    }
    void Add(Seen seen) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(std::move(seen));
        }
        changed_.notify_all();
    }
    static void* OnExposeDone(void* user) {
        auto& sink = *static_cast<ImageSink*>(user);
        {
            std::lock_guard lock(sink.mutex_);
            ++sink.exposures_;
        }
        sink.changed_.notify_all();
        return nullptr;
    }

    // Waits (with a guard against a hang) until n records were seen.
    bool WaitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= n; });
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }
    bool WaitForExposures(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return exposures_ >= n; });
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    std::vector<Seen> All() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int Exposures() const {
        std::lock_guard lock(mutex_);
        return exposures_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    int exposures_ = 0;
};

// The scene at the given exposure and the default gain: level (3x + 5y + 7
// frame) mod 256, shifted to the bit depth, scaled by the exposure and
// clipped; 16-bit samples little-endian.
inline std::vector<std::uint8_t> ExpectedFrame(const ControlState& s, std::uint32_t frame) {
    std::vector<std::uint8_t> out;
    const std::uint64_t top = (1u << s.bitDepth) - 1;
    for (std::uint32_t y = 0; y < s.height; ++y) {
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const std::uint64_t level = (3 * x + 5 * y + 7 * frame) % 256;
            const std::uint64_t v = std::min(top, (level << (s.bitDepth - 8)) * s.exposureNs / kTenMillis);
            out.push_back(static_cast<std::uint8_t>(v));
            if (s.bitDepth > 8) out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return out;
}

class FwStreamTest : public ::testing::Test {
protected:
    // Attaches the simulated camera, lists and opens it, and loads the state.
    void Open(std::uint16_t streamingVersion, const ControlState& s) {
        state = s;
        space.Use(orva::shm::CamerasInUseTable::kName);
        orva::reg::Key key;
        ASSERT_EQ(orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
                  orva::reg::Status::Ok);
        ASSERT_EQ(key.SetDword("MaxPacketsPerRequest", 1), orva::reg::Status::Ok);
        ASSERT_EQ(hal::TransportFor(HAL_TRANSPORT_FIREAPI), &hal::TheFireApiTransport());

        bus = host->AddAdapter(kAdapterId, fw::Speed::S800);
        cam::CameraDescription d;
        d.width = static_cast<std::uint16_t>(s.width);
        d.height = static_cast<std::uint16_t>(s.height);
        d.streamingVersion = streamingVersion;
        d.v0BlockQuadlets = 16;
        d.v0GroupExponent = 2;
        d.frameGapCycles = 8;
        gainDefault = d.gainDefault;
        sim = cam::AttachCamera(*bus, 0, d);
        ASSERT_NE(sim, nullptr);
        scoped.emplace(host);

        HALCamera* list = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(HAL_CameraGetList(&list, CorvantaFWCamera::m_cameraModelAddress,
                                    CorvantaFWCamera::m_cameraModelAddressAlt, 10, &count),
                  HAL_OK);
        ASSERT_EQ(count, 1u);
        HALCamera record = list[0];
        HAL_MemoryFree(list);
        record.modelWord >>= CorvantaFWCamera::m_cameraModelShift;
        camera = std::make_unique<StreamCamera>(record);
        ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
        ASSERT_EQ(camera->ReadCameraInfo(), kCamSuccess);
        ASSERT_EQ(camera->SetupCamera(), kCamSuccess);
        camera->LoadControl(s, gainDefault);
    }
    void TearDown() override {
        if (camera) {
            EXPECT_EQ(camera->CloseCamera(), kCamSuccess);
        }
        camera.reset();
    }

    CameraStatus Start(CvImageReceivedCallback imageReceived = &ImageSink::OnImage) {
        // The callbacks' user data is the sink.
        const CameraStatus status =
            camera->StartStreamingImages(imageReceived, &ImageSink::OnExposeDone, false, &sink);
        queuedAtStart = orva::fireapi::setup::CallCount(orva::fireapi::setup::Call::IsochQueue);
        steppedSinceStart = 0;
        return status;
    }

    // After a start the test did not make itself (a restart by the commit).
    void Restarted() {
        queuedAtStart = orva::fireapi::setup::CallCount(orva::fireapi::setup::Call::IsochQueue);
        steppedSinceStart = 0;
    }

    // Steps n cycles, one at a time: after each, the transport's completion
    // thread has fed the packet to the assembler and queued its request again
    // (each request holds one packet), so no packet finds the queue empty.
    void Step(std::uint32_t n) {
        using orva::fireapi::setup::Call;
        for (std::uint32_t i = 0; i < n && bus->NodeAt(0); ++i) {
            bus->StepCycles(1);
            ++steppedSinceStart;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // A packet the camera leaves out completes no request.
            const std::uint32_t target = queuedAtStart + steppedSinceStart - lostPackets;
            while (orva::fireapi::setup::CallCount(Call::IsochQueue) < target &&
                   std::chrono::steady_clock::now() < deadline && bus->NodeAt(0)) {
                std::this_thread::yield();
            }
        }
    }

    // For a stream the camera starts on another thread (a single grab):
    // waits until the camera sends, then steps one packet at a time (as
    // Step) until done() holds, for at most 20 seconds.
    void StepStartedElsewhereUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && !sim->StreamChannel() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        Restarted();
        while (!done() && std::chrono::steady_clock::now() < deadline) Step(1);
    }

    // Steps the free-running camera until n records were seen. While frame s
    // starts, every frame before s - 1 has been handed on (the previous one
    // may still be in flight), so no frame is lost to a slow streaming thread;
    // frames in `skipped` are never handed on.
    bool StreamFrames(std::size_t n, const std::vector<std::uint32_t>& skipped = {}) {
        for (int cycle = 0; cycle < 4000 && sink.Count() < n && bus->NodeAt(0); ++cycle) {
            Step(1);
            const std::uint32_t started = sim->FramesStarted();
            if (started < 2) continue;
            std::size_t done = started - 1;
            for (std::uint32_t f : skipped) done -= f < started - 1 ? 1 : 0;
            if (!sink.WaitFor(std::min(done, n))) return false;
        }
        return sink.WaitFor(n);
    }
    void InjectFault(const cam::FrameFault& fault) {
        if (fault.kind == cam::FrameFault::Kind::DropPacket) ++lostPackets;
        sim->InjectFrameFault(fault);
    }

    // Steps enough cycles for one whole frame and the gap after it.
    void StepOneFrame() { Step(40); }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    orva::shm::test_support::PrivateNamespace space;
    std::shared_ptr<fw::Host> host = std::make_shared<fw::Host>();
    std::shared_ptr<fw::Bus> bus;
    std::shared_ptr<cam::Camera> sim;
    std::optional<orva::fireapi::setup::ScopedHost> scoped;
    std::unique_ptr<StreamCamera> camera;
    ImageSink sink;
    ControlState state;
    std::uint32_t gainDefault = 0;
    std::uint32_t queuedAtStart = 0;
    std::uint32_t steppedSinceStart = 0;
    std::uint32_t lostPackets = 0;
};

}  // namespace CV::testing
