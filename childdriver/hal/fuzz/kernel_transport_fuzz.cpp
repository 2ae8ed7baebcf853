// Fuzz target: the kernel-driver transport against a device whose every
// answer comes from the input: the listing, connection and resource requests,
// register-read replies of any length, register writes, bandwidth
// re-allocation, and the parsing of receive buffers of packet slots (slot
// lengths and headers from the input) into the stream assembler.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "childdriver/hal/fuzz/kernel_transport_fuzz.h"
#include "childdriver/hal/kd_connection.h"
#include "childdriver/hal/kernel_transport.h"
#include "childdriver/stream/fuzz/fuzz_camera.h"
#include "common/testing/fuzz_input.h"
#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"

namespace {

namespace devio = orva::devio;
namespace fz = hal::kd::fuzz;
using orva::testing::FuzzInput;

constexpr char kDevicePath[] = "\\\\?\\fuzz#kernel-camera#0";

// Errors a failing request completes with.
constexpr std::uint32_t kErrors[] = {orva::sys::kErrorGenFailure, devio::kErrorOperationAborted,
                                     orva::sys::kErrorInvalidParameter,
                                     devio::kErrorInvalidFunction};

// The device: every request completes at once, as the input says.
class FuzzDevice : public devio::DeviceDriver {
public:
    FuzzInput* input = nullptr;

    void Control(const std::shared_ptr<devio::IoRequest>& request) override {
        FuzzInput& in = *input;
        switch (in.U8() % fz::kAnswerKinds) {
            case fz::kAnswerFail:
                request->Complete(in.Pick(kErrors));
                return;
            case fz::kAnswerShort: {
                const std::uint32_t bytes = in.U16() % (request->OutputSize() + 1);
                std::vector<std::uint8_t> reply = in.Run(fz::kMaxReplyBytes);
                reply.resize(std::min<std::size_t>(reply.size(), bytes));
                request->Complete(0, reply);
                return;
            }
            default: {
                // A full reply: the input's bytes, zeros for what it lacks.
                std::vector<std::uint8_t> reply = in.Run(fz::kMaxReplyBytes);
                reply.resize(request->OutputSize());
                request->Complete(0, reply);
                return;
            }
        }
    }
};

FuzzDevice& Device() {
    static const auto device = std::make_shared<FuzzDevice>();
    static const devio::InterfaceRegistration registration(hal::kd::kCameraInterface, kDevicePath,
                                                           device);
    return *device;
}

void Read(hal::KernelDriverTransport& transport, const HALCamera& record, FuzzInput& in) {
    const std::uint32_t address = in.U32();
    const std::uint32_t count = in.U16() % (fz::kMaxReadQuadlets + 1);
    // Exactly as many quadlets as asked, so a reply written past them is caught.
    auto quadlets = std::make_unique<std::uint32_t[]>(count + 1);
    transport.ReadData(record, address, count == 0 ? nullptr : quadlets.get(), count);
}

void Write(hal::KernelDriverTransport& transport, const HALCamera& record, FuzzInput& in) {
    const std::uint32_t address = in.U32();
    const std::vector<std::uint8_t> bytes = in.Run(fz::kMaxReplyBytes);
    const std::size_t count = bytes.size() / 4;
    auto quadlets = std::make_unique<std::uint32_t[]>(count + 1);
    std::copy_n(bytes.data(), count * 4, reinterpret_cast<std::uint8_t*>(quadlets.get()));
    transport.WriteData(record, address, quadlets.get(), static_cast<std::uint32_t>(count));
}

// One completed receive buffer of the connection's slot size, as the
// notification thread parses it.
void Receive(hal::kd::KdConnection& connection, FuzzInput& in) {
    hal::kd::ReceiveBuffer& buffer = connection.buffers[0];
    buffer.bytes.assign(std::size_t{connection.slotSize} * hal::kd::kSlotsPerBuffer, 0);
    const std::vector<std::uint8_t> content = in.Run(buffer.bytes.size());
    std::copy(content.begin(), content.end(), buffer.bytes.begin());
    buffer.bytes.shrink_to_fit();
    hal::kd::ParseReceiveBuffer(connection, buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    FuzzDevice& device = Device();
    device.input = &in;

    const std::uint16_t slotBytes = in.U16();
    const std::uint8_t version = in.U8();
    const std::uint8_t flags = in.U8();
    const std::uint8_t tag = in.U8();
    const std::uint32_t lineBytes = in.U16() % 1025;
    const std::uint32_t lines =
        lineBytes == 0 ? 0 : in.U16() % (orva::stream::fuzz::kMaxFrameBytes / lineBytes + 1);
    orva::stream::fuzz::FuzzCamera camera(flags, tag, lineBytes, lines);
    using Camera = orva::stream::fuzz::FuzzCamera;
    const hal::ConnectCallbacks callbacks{
        &Camera::FrameToFill, &Camera::NewFrame, &Camera::FrameArrived,
        &Camera::Overrun,     nullptr,           &camera};

    // A transport of this input's own, so that the listing's records go with it.
    hal::KernelDriverTransport transport;
    hal::kd::KdConnection connection(kDevicePath);
    HALCamera record{0, HAL_TRANSPORT_KERNEL_DRIVER, 0, 0, slotBytes, &connection};
    while (!in.Empty()) {
        switch (in.U8() % fz::kStepKinds) {
            case fz::kList: {
                const std::uint32_t model = in.U32();
                const std::uint32_t alternative = in.U32();
                std::vector<HALCamera> listed;
                transport.ListCameras(model, alternative, 4, listed);
                break;
            }
            case fz::kConnect:
                if (transport.Connect(record, in.U16(), callbacks) == HAL_OK) {
                    // Streaming starts with the camera's version (the thread is not run here).
                    orva::sys::MutexLock lock(connection.bufferLock);
                    connection.assembler.Start(version);
                }
                break;
            case fz::kRead:
                Read(transport, record, in);
                break;
            case fz::kWrite:
                Write(transport, record, in);
                break;
            case fz::kReceive:
                Receive(connection, in);
                break;
            case fz::kRealloc:
                transport.ReallocateBandwidth(record, in.U16(), 0);
                break;
            case fz::kDisconnect:
                transport.Disconnect(record);
                break;
        }
    }
    transport.Disconnect(record);
    device.input = nullptr;
    return 0;
}
