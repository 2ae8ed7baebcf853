// The simulated EM camera: a node of the simulated 1394 bus built from an
// EmCameraDescription.
//
// Register space (offset high 0xFFFF; R = the command base from the ROM's
// unit-dependent directory, key 0x40, or 0xF000 without it):
//   R + 0    owner, octlet (all ones when free); compare-and-swap
//   R + 16   status-range address (u32 offset high, u32 offset low)
//   R + 28   maximum reply length
//   R + 36   reply-range address (u32 offset high, u32 offset low)
//   R + 48   command ready: non-zero (in any byte) means a command waits;
//            compare-and-swap or write
//   R + 64   command area: u32 big-endian length n, then n bytes (n <= 4096)
//   0x0001F000 console size, 0x0001F010 position, 0x0001F020 verbosity,
//   0x0001F030 input character, 0x0001F040... console text
// Values are big-endian; the registers survive bus resets.
//
// The firmware thread takes a command when command ready turns non-zero,
// clears it, answers it (commands.h) and writes the reply, after the reply
// delay on the process clock, to the reply address of the node that wrote
// that address: the u32 big-endian reply length, then the reply. Then it
// locks the status address from 0 to 2. A command with an error first gets
// 17 written to the status address.
//
// The stream (one packet per bus cycle, in OnCycle): a '.' command runs the
// downloaded script (script_model.h); each frame is cut or zero-filled to the
// geometry's F bytes (0x19: twice the frame words), and goes out as
// ceil(F / P) packets of one leading quadlet (frame counter << 16 | packet
// counter, big-endian) and P data bytes, the last padded with zeros. On two
// channels packet j of a frame goes on A + (j mod 2), or frame i on
// A + (i mod 2) when a frame is one packet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "sim/emcam/commands.h"
#include "sim/emcam/description.h"
#include "sim/emcam/script_model.h"
#include "sim/fw1394/bus.h"

namespace orva::sim::emcam {

// Offsets inside the command register block.
inline constexpr std::uint32_t kOwnerOffset = 0;
inline constexpr std::uint32_t kStatusAddressOffset = 16;
inline constexpr std::uint32_t kMaxReplyOffset = 28;
inline constexpr std::uint32_t kReplyAddressOffset = 36;
inline constexpr std::uint32_t kCommandReadyOffset = 48;
inline constexpr std::uint32_t kCommandAreaOffset = 64;
inline constexpr std::uint32_t kCommandBytesMax = 4096;
inline constexpr std::uint32_t kRegisterBlockBytes = kCommandAreaOffset + 4 + kCommandBytesMax;
// Console registers (absolute offset low).
inline constexpr std::uint32_t kConsoleSize = 0x0001F000;
inline constexpr std::uint32_t kConsolePosition = 0x0001F010;
inline constexpr std::uint32_t kConsoleVerbosity = 0x0001F020;
inline constexpr std::uint32_t kConsoleInput = 0x0001F030;
inline constexpr std::uint32_t kConsoleBuffer = 0x0001F040;
inline constexpr std::uint32_t kStatusReplyReady = 2;
inline constexpr std::uint32_t kStatusError = 17;

// One command or bridge packet as the firmware received it.
struct LogEntry {
    bool bridge = false;
    std::vector<std::uint8_t> bytes;  // the command area's bytes
};

// Faults of the stream, each at one frame (counted from the start) and packet.
struct StreamFault {
    enum class Kind : std::uint8_t { LosePacket, Unplug, BusReset };
    Kind kind = Kind::LosePacket;
    std::uint32_t frame = 0;
    std::uint32_t packet = 0;
};

// What a test observes of the stream.
struct StreamCounters {
    std::uint64_t framesSent = 0;
    std::uint64_t packetsSent = 0;
    std::uint64_t packetsLost = 0;
    std::uint64_t framesUnsent = 0;  // frames with no transfer set up
    std::uint64_t pixelCountMismatches = 0;
    std::uint64_t paddingMismatches = 0;
};

class EmCamera final : public fw1394::Node, public std::enable_shared_from_this<EmCamera> {
public:
    explicit EmCamera(EmCameraDescription description);
    ~EmCamera() override;
    EmCamera(const EmCamera&) = delete;
    EmCamera& operator=(const EmCamera&) = delete;

    // --- fw1394::Node ---------------------------------------------------------
    const fw1394::ConfigRom& Rom() const override { return rom_; }
    fw1394::Status ReadFrom(fw1394::NodeNumber requester, std::uint64_t offset,
                            std::span<std::uint8_t> out, fw1394::Size size) override;
    fw1394::Status WriteFrom(fw1394::NodeNumber requester, std::uint64_t offset,
                             std::span<const std::uint8_t> data, fw1394::Size size) override;
    fw1394::Status Lock(fw1394::NodeNumber requester, std::uint64_t offset,
                        std::span<const std::uint8_t> arg, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t> old) override;
    void OnBusReset(std::uint32_t generation) override;
    void OnCycle(fw1394::CycleContext& context) override;
    void OnDetached() override;
    bool ServedByKernelDriver() const override { return description_.servedByKernelDriver; }

    // --- placing -----------------------------------------------------------------
    // Where the camera sits (set by AttachEmCamera); replies and claims go there.
    void Bind(std::shared_ptr<fw1394::Bus> bus, fw1394::NodeNumber node);
    // Takes the camera off its bus (unplug) / puts it back at its number.
    void Unplug();
    bool Replug();

    const EmCameraDescription& Description() const { return description_; }
    std::uint32_t CommandBase() const { return commandBase_; }
    std::uint64_t RegisterAddress(std::uint32_t offset) const {
        return (std::uint64_t{fw1394::kRegisterSpaceHigh} << 32) | (commandBase_ + offset);
    }

    // --- faults ----------------------------------------------------------------------
    void DropReplies(std::uint32_t count);  // the next n commands get no reply
    void DelayReplies(std::uint64_t micros, std::uint32_t count);  // on the process clock
    void FailCommands(std::uint32_t count);                        // status 17 for the next n
    void HoldCommandReady(bool hold);                 // the firmware leaves command ready as it is
    void SetOwner(std::uint64_t ownerBusOrderValue);  // another host's id, as its 8 bytes read
    void SetReplyLengthWord(std::optional<std::uint32_t> word);  // the length word written
    void InjectStreamFault(StreamFault fault);
    // Frames from `frame` on go out `delta` bytes longer (or shorter) than F.
    void SetFrameLengthDelta(std::int32_t delta);
    template <typename F>
    void WithCommandFaults(F change) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        change(interpreter_.Faults());
    }

    // --- what a test observes ----------------------------------------------------------
    std::vector<LogEntry> Log() const;
    void ClearLog();
    std::uint64_t CommandsAnswered() const;
    // Waits until n commands have been answered (since the camera was made).
    void WaitAnswered(std::uint64_t n) const;
    // Waits until the firmware has taken n commands from the command area.
    void WaitTaken(std::uint64_t n) const;
    std::uint32_t StateValue(std::uint32_t CameraState::*field) const;
    std::vector<std::uint8_t> Owner() const;
    StreamCounters Counters() const;
    std::vector<ScriptOp> Script() const;
    bool Streaming() const;
    std::uint64_t ClaimedChannelMask() const;
    std::uint32_t PacketSize() const { return description_.packetSize; }

    // --- replay (benchmarks) ---------------------------------------------------------
    // The next `frames` frames the stream sends are also kept as packet images
    // with their channels (any kept before are dropped).
    void RecordReplay(std::uint32_t frames);
    // Frames kept so far.
    std::uint32_t ReplayFrames() const;
    // Sends the kept packets again and again, one per cycle, from the kept
    // images without copying them, ahead of the script (which waits); counted
    // as sent packets and frames. False, starting nothing, when none are kept.
    bool StartReplay();
    void StopReplay();

private:
    class Transfer;
    friend class Transfer;

    // The bus the camera is bound to (null when gone) and its node number.
    std::shared_ptr<fw1394::Bus> CurrentBus(fw1394::NodeNumber* node = nullptr) const
        EXCLUDES(placeMutex_);
    void FirmwareLoop();
    void Answer(std::vector<std::uint8_t> command, std::uint64_t dueMicros) EXCLUDES(mutex_);
    bool WriteTo(fw1394::Bus& bus, fw1394::NodeNumber node, std::uint64_t address,
                 std::span<const std::uint8_t> data) const;
    bool CommandWaitingLocked() const REQUIRES(mutex_);
    std::uint64_t AddressAt(std::uint32_t offset) const REQUIRES(mutex_);

    // Transfer control, called by the interpreter with mutex_ held.
    std::uint8_t ClaimTransfer(std::uint8_t& first) EXCLUDES(streamMutex_);
    void StopTransfer() EXCLUDES(streamMutex_);
    bool SetGeometry(std::uint32_t frames, std::uint32_t words, bool circular)
        EXCLUDES(streamMutex_);
    void LoadScript(std::span<const std::uint8_t> operations) EXCLUDES(streamMutex_);
    void StartScript() REQUIRES(mutex_) EXCLUDES(streamMutex_);
    void StopScript() EXCLUDES(streamMutex_);
    void SetPadding(std::uint16_t halfBytes) EXCLUDES(streamMutex_);
    void ReleaseClaimsLocked(fw1394::Bus* bus) REQUIRES(streamMutex_);
    void BuildFrameLocked() REQUIRES(streamMutex_);

    const EmCameraDescription description_;
    const std::uint32_t commandBase_;
    const fw1394::ConfigRom rom_;
    std::unique_ptr<Transfer> transfer_;

    mutable sys::CheckedMutex placeMutex_;
    std::weak_ptr<fw1394::Bus> bus_ GUARDED_BY(placeMutex_);
    fw1394::NodeNumber node_ GUARDED_BY(placeMutex_) = 0;

    mutable sys::CheckedMutex mutex_;  // registers, interpreter, faults, log
    mutable sys::CheckedCondition changed_;
    std::vector<std::uint8_t> registers_ GUARDED_BY(mutex_);
    fw1394::NodeNumber statusNode_ GUARDED_BY(mutex_) = fw1394::kBroadcastNode;
    fw1394::NodeNumber replyNode_ GUARDED_BY(mutex_) = fw1394::kBroadcastNode;
    CommandInterpreter interpreter_ GUARDED_BY(mutex_);
    std::vector<LogEntry> log_ GUARDED_BY(mutex_);
    std::uint64_t answered_ GUARDED_BY(mutex_) = 0;
    std::uint64_t taken_ GUARDED_BY(mutex_) = 0;
    std::uint32_t dropReplies_ GUARDED_BY(mutex_) = 0;
    std::uint32_t delayedReplies_ GUARDED_BY(mutex_) = 0;
    std::uint64_t delayMicros_ GUARDED_BY(mutex_) = 0;
    std::uint32_t failCommands_ GUARDED_BY(mutex_) = 0;
    bool holdCommandReady_ GUARDED_BY(mutex_) = false;
    std::optional<std::uint32_t> replyLengthWord_ GUARDED_BY(mutex_);
    std::uint32_t consolePosition_ GUARDED_BY(mutex_) = 0;
    bool stop_ GUARDED_BY(mutex_) = false;
    // Set by a destructor that runs on the firmware thread itself (the last
    // reference to the camera went with a bus the firmware held).
    bool* firmwareDestroyed_ GUARDED_BY(mutex_) = nullptr;

    mutable sys::CheckedMutex streamMutex_;  // script, stream and claims
    ScriptMachine script_ GUARDED_BY(streamMutex_);
    std::uint64_t waitCycles_ GUARDED_BY(streamMutex_) = 0;
    std::optional<std::uint8_t> channel_ GUARDED_BY(streamMutex_);  // first channel of the transfer
    std::uint32_t bandwidthUnits_ GUARDED_BY(streamMutex_) = 0;
    std::uint32_t frameWords_ GUARDED_BY(streamMutex_) = 0;  // 0: no geometry
    std::optional<std::uint16_t> padding_ GUARDED_BY(streamMutex_);
    std::vector<std::uint8_t> frame_ GUARDED_BY(streamMutex_);
    std::vector<std::uint8_t> packet_ GUARDED_BY(streamMutex_);
    std::uint32_t sendingFrame_ GUARDED_BY(streamMutex_) = 0;
    std::uint32_t packetIndex_ GUARDED_BY(streamMutex_) = 0;
    std::uint32_t packetCount_ GUARDED_BY(streamMutex_) = 0;  // 0: nothing to send
    std::int32_t frameLengthDelta_ GUARDED_BY(streamMutex_) = 0;
    std::vector<StreamFault> streamFaults_ GUARDED_BY(streamMutex_);
    StreamCounters counters_ GUARDED_BY(streamMutex_);
    // Replay: packet images of 4 + P bytes, each with its channel and whether
    // it ends a frame.
    std::uint32_t recordFrames_ GUARDED_BY(streamMutex_) = 0;
    std::uint32_t replayFrames_ GUARDED_BY(streamMutex_) = 0;
    std::vector<std::uint8_t> replayImages_ GUARDED_BY(streamMutex_);
    std::vector<std::uint8_t> replayChannels_ GUARDED_BY(streamMutex_);
    std::vector<bool> replayFrameEnds_ GUARDED_BY(streamMutex_);
    std::size_t replayNext_ GUARDED_BY(streamMutex_) = 0;
    bool replaying_ GUARDED_BY(streamMutex_) = false;

    std::thread firmware_;
};

}  // namespace orva::sim::emcam
