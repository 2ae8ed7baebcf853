/*
 * Simulates a camera as a node on a 1394 bus, with a command side and a stream side. A host writes
 * its reply addresses, a command and the ready word into the register block; this wakes the
 * firmware thread, which runs the command in the interpreter and writes status and reply back over
 * the bus. Commands reach the stream through Transfer, and OnCycle then runs the loaded script and
 * sends its frames, at most one packet a cycle. mutex_ guards the command side, streamMutex_ the
 * stream and placeMutex_ the place on the bus; where the first two nest, mutex_ is taken first.
 */
#include "sim/emcam/camera.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/clock.h"

namespace orva::sim::emcam {

namespace fw = fw1394;

namespace {

constexpr std::uint64_t kOffsetLowMask = 0xFFFFFFFFull;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// The block sits where the ROM tells a host to look. A ROM entry carries a 24-bit value, hence the
// mask, and without that entry the default base applies.
std::uint32_t CommandBaseOf(const EmCameraDescription& d) {
    return d.unitDependentDirectory && d.commandBaseEntry ? (d.commandBase & 0xFFFFFF)
                                                          : kDefaultCommandBase;
}

fw::ConfigRom BuildRom(const EmCameraDescription& d) {
    fw::UnitDirectory unit;
    unit.entries = {fw::RomEntry(fw::kUnitSpecIdKey, d.unitSpecId),
                    fw::RomEntry(fw::kUnitSwVersionKey, d.unitSwVersion)};
    if (d.unitDependentDirectory) {
        // Without the command base the directory still holds an entry (a
        // model number), so only the key is missing.
        unit.dependent =
            d.commandBaseEntry
                ? std::vector<std::uint32_t>{fw::RomEntry(kCommandBaseKey, d.commandBase)}
                : std::vector<std::uint32_t>{fw::RomEntry(0x38, 1)};
    }
    // The company id fills the upper 24 bits and the chip id the lower 40: company 0x0A0B0C with
    // chip 1 gives 0x0A0B0C0000000001.
    const std::uint64_t guid =
        (std::uint64_t{d.companyId & 0xFFFFFF} << 40) | (d.chipId & 0xFFFFFFFFFFull);
    return fw::ConfigRom::Make(d.companyId, guid, d.speed, {}, unit);
}

// Tests whether two half-open byte ranges overlap. For a four-byte register at R, eight bytes
// written at R-4 touch it, while four bytes written there end just before it and don't.
bool Touches(std::uint64_t first, std::size_t length, std::uint32_t regFirst,
             std::uint32_t regBytes) {
    return first < regFirst + regBytes && first + length > regFirst;
}

// Isochronous bandwidth of one packet of P bytes: a unit per quadlet of the
// packet with its header and leading quadlet.
std::uint32_t BandwidthUnits(std::uint32_t p) { return p / 4 + 3; }

}  // namespace

// Lets the interpreter act on the stream without knowing the camera class. Its calls come from
// inside Execute, so mutex_ is already held and the camera methods behind them must not take it
// again.
class EmCamera::Transfer final : public TransferControl {
public:
    explicit Transfer(EmCamera& camera) : camera_(camera) {}
    std::uint8_t ClaimTransfer(std::uint8_t& first) override {
        return camera_.ClaimTransfer(first);
    }
    void StopTransfer() override { camera_.StopTransfer(); }
    bool SetGeometry(std::uint32_t frames, std::uint32_t words, bool circular) override {
        return camera_.SetGeometry(frames, words, circular);
    }
    void LoadScript(std::span<const std::uint8_t> operations) override {
        camera_.LoadScript(operations);
    }
    // The camera's StartScript needs mutex_ held. Execute's caller does hold it, but the static
    // analysis can't follow that through the virtual call, so it is switched off here and the
    // camera asserts the lock at run time.
    void StartScript() override NO_THREAD_SAFETY_ANALYSIS { camera_.StartScript(); }
    void StopScript(std::uint16_t) override { camera_.StopScript(); }
    void SetPadding(std::uint16_t halfBytes) override { camera_.SetPadding(halfBytes); }

private:
    EmCamera& camera_;
};

// Members are initialised in the order of their declaration, so description_ must stay declared
// ahead of the base, the ROM and the interpreter that are built from it, and transfer_ ahead of
// the interpreter that takes a reference to it.
EmCamera::EmCamera(EmCameraDescription description)
    : description_(std::move(description)),
      commandBase_(CommandBaseOf(description_)),
      rom_(BuildRom(description_)),
      transfer_(std::make_unique<Transfer>(*this)),
      interpreter_(description_, *transfer_) {
    {
        sys::CheckedLock hold(mutex_);
        registers_.assign(kRegisterBlockBytes, 0);
        std::fill_n(registers_.begin() + kOwnerOffset, 8, 0xFF);
    }
    // The thread starts last, because its loop uses the registers and the interpreter at once.
    firmware_ = std::thread([this] { FirmwareLoop(); });
}

// Usually another thread destroys the camera, sets stop_, wakes the firmware and joins it. When
// the last reference goes on the firmware thread itself, a join would wait for itself, and a
// std::thread left joinable would end the program, so it is detached and told through a flag on
// its own stack.
EmCamera::~EmCamera() {
    {
        sys::CheckedLock hold(mutex_);
        stop_ = true;
        if (std::this_thread::get_id() == firmware_.get_id()) {
            // The firmware dropped the last reference: it returns at once
            // without touching the camera again.
            if (firmwareDestroyed_) *firmwareDestroyed_ = true;
            firmware_.detach();
            return;
        }
    }
    changed_.NotifyAll();
    firmware_.join();
}

// --- placing ------------------------------------------------------------------------

void EmCamera::Bind(std::shared_ptr<fw::Bus> bus, fw::NodeNumber node) {
    // Only a weak reference to the bus is kept, so the camera doesn't prolong the bus's life. The
    // node number outlasts an unplug, and that is how Replug finds the same place.
    sys::CheckedLock hold(placeMutex_);
    bus_ = bus;
    node_ = node;
}

std::shared_ptr<fw::Bus> EmCamera::CurrentBus(fw::NodeNumber* node) const {
    sys::CheckedLock hold(placeMutex_);
    if (node) *node = node_;
    return bus_.lock();
}

void EmCamera::Unplug() {
    fw::NodeNumber node;
    const auto bus = CurrentBus(&node);
    // Detaches only while this camera still occupies the node, so a second call, or another device
    // in its place, is left alone.
    if (bus && bus->NodeAt(node).get() == this) bus->Detach(node);
}

// Puts the camera back at its former node. It must be owned by a shared_ptr, or shared_from_this
// throws. False means that the bus is gone or refused the node.
bool EmCamera::Replug() {
    fw::NodeNumber node;
    const auto bus = CurrentBus(&node);
    return bus && bus->Attach(node, shared_from_this(), description_.speed) == fw::Status::Ok;
}

// --- register space -------------------------------------------------------------------

std::uint64_t EmCamera::AddressAt(std::uint32_t offset) const {
    // A bus address takes two big-endian quadlets: the low 16 bits of the first are its upper
    // part, and the second is its lower part. The words 0x0000FFFF and 0xF0001000 give
    // 0xFFFFF0001000.
    const std::uint8_t* p = registers_.data() + offset;
    return (std::uint64_t{fw::LoadBe32(p) & 0xFFFF} << 32) | fw::LoadBe32(p + 4);
}

bool EmCamera::CommandWaitingLocked() const {
    // Judged by its bytes, whatever their order.
    const auto ready = registers_.begin() + kCommandReadyOffset;
    return std::any_of(ready, ready + 4, [](std::uint8_t b) { return b != 0; });
}

fw::Status EmCamera::ReadFrom(fw::NodeNumber, std::uint64_t offset, std::span<std::uint8_t> out,
                              fw::Size) {
    if ((offset >> 32) != fw::kRegisterSpaceHigh) return fw::Status::AddressError;
    const std::uint64_t low = offset & kOffsetLowMask;
    sys::CheckedLock hold(mutex_);
    // The first test keeps the subtraction from wrapping below zero. The second requires the whole
    // read to lie inside the block, so one that crosses its end is not served in part.
    if (low >= commandBase_ && low - commandBase_ + out.size() <= kRegisterBlockBytes) {
        std::memcpy(out.data(), registers_.data() + (low - commandBase_), out.size());
        return fw::Status::Ok;
    }
    const std::string& text = description_.consoleText;
    // A nonzero consoleSize replaces the real text length, so the console can claim more than it
    // holds; bytes past the text then read as zero.
    const std::uint32_t size = description_.consoleSize ? description_.consoleSize
                                                        : static_cast<std::uint32_t>(text.size());
    // The readable length is rounded up to a whole quadlet: five characters can be read as eight
    // bytes, the last three of them zero.
    if (low >= kConsoleBuffer && low - kConsoleBuffer + out.size() <= ((size + 3u) & ~3u)) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::size_t at = low - kConsoleBuffer + i;
            out[i] = at < text.size() ? static_cast<std::uint8_t>(text[at]) : 0;
        }
        return fw::Status::Ok;
    }
    if (out.size() != 4 || low % 4) return fw::Status::AddressError;
    switch (low) {
        case kConsoleSize:
            fw::StoreBe32(out.data(), size & 0xFFFF);
            return fw::Status::Ok;
        case kConsolePosition:
            fw::StoreBe32(out.data(), consolePosition_);
            return fw::Status::Ok;
        case kConsoleVerbosity:
        case kConsoleInput:
            fw::StoreBe32(out.data(), 0);
            return fw::Status::Ok;
        default:
            return fw::Status::AddressError;
    }
}

fw::Status EmCamera::WriteFrom(fw::NodeNumber requester, std::uint64_t offset,
                               std::span<const std::uint8_t> data, fw::Size) {
    if ((offset >> 32) != fw::kRegisterSpaceHigh) return fw::Status::AddressError;
    const std::uint64_t low = offset & kOffsetLowMask;
    bool ring = false;
    {
        sys::CheckedLock hold(mutex_);
        if (low >= commandBase_ && low - commandBase_ + data.size() <= kRegisterBlockBytes) {
            const std::uint64_t at = low - commandBase_;
            std::memcpy(registers_.data() + at, data.data(), data.size());
            // The registers hold only an offset within a node, not which node. Whoever last wrote
            // an address is therefore remembered as the place to send the status or the reply.
            if (Touches(at, data.size(), kStatusAddressOffset, 8)) statusNode_ = requester;
            if (Touches(at, data.size(), kReplyAddressOffset, 8)) replyNode_ = requester;
            // Checked after the copy, so a single block write holding both the command and the
            // ready word rings as well. Writing zero to the ready word doesn't.
            ring = Touches(at, data.size(), kCommandReadyOffset, 4) && CommandWaitingLocked();
        } else if (data.size() == 4 && (low == kConsoleVerbosity || low == kConsoleInput)) {
            if (low == kConsoleInput) ++consolePosition_;
        } else {
            // An address in the console area reached with the wrong size or on a read-only
            // register is a type error; anything else outside the block is an address error.
            return (low >= kConsoleSize && low < kConsoleBuffer + 0x10000)
                       ? fw::Status::TypeError
                       : fw::Status::AddressError;
        }
    }
    if (ring) changed_.NotifyAll();
    return fw::Status::Ok;
}

// A compare and swap on the register block alone. The old bytes are returned in either case and
// the new ones stored only if the old equal arg. The status is Ok even when nothing was stored, so
// the requester has to compare old itself.
fw::Status EmCamera::Lock(fw::NodeNumber, std::uint64_t offset, std::span<const std::uint8_t> arg,
                          std::span<const std::uint8_t> data, std::span<std::uint8_t> old) {
    if ((offset >> 32) != fw::kRegisterSpaceHigh) return fw::Status::AddressError;
    const std::uint64_t low = offset & kOffsetLowMask;
    bool ring = false;
    {
        sys::CheckedLock hold(mutex_);
        if (low < commandBase_ || low - commandBase_ + data.size() > kRegisterBlockBytes)
            return fw::Status::AddressError;
        std::uint8_t* at = registers_.data() + (low - commandBase_);
        std::memcpy(old.data(), at, old.size());
        if (std::memcmp(at, arg.data(), arg.size()) == 0) std::memcpy(at, data.data(), data.size());
        ring = Touches(low - commandBase_, data.size(), kCommandReadyOffset, 4) &&
               CommandWaitingLocked();
    }
    if (ring) changed_.NotifyAll();
    return fw::Status::Ok;
}

void EmCamera::OnBusReset(std::uint32_t) {}  // registers and stream go on

// --- firmware -------------------------------------------------------------------------

void EmCamera::FirmwareLoop() {
    // Lives on this stack rather than in the camera, so that it can still be read once the
    // destructor has run on this thread.
    bool destroyed = false;
    {
        sys::CheckedLock hold(mutex_);
        firmwareDestroyed_ = &destroyed;
    }
    for (;;) {
        std::vector<std::uint8_t> command;
        std::uint64_t due = 0;
        {
            sys::CheckedLock hold(mutex_);
            changed_.Wait(hold, [this] {
                mutex_.AssertHeld();
                return stop_ || (!holdCommandReady_ && CommandWaitingLocked());
            });
            if (stop_) return;
            // Clearing the ready word shows the host that the command was taken. The command is
            // copied out under the same lock, so the host may write the next one while this one is
            // still being answered.
            std::fill_n(registers_.begin() + kCommandReadyOffset, 4, 0);
            const std::uint8_t* area = registers_.data() + kCommandAreaOffset;
            // The length word comes from the host, so it is capped before it is used to read the
            // command area.
            const std::uint32_t n = std::min(fw::LoadBe32(area), kCommandBytesMax);
            command.assign(area + 4, area + 4 + n);
            log_.push_back(LogEntry{!command.empty() && command[0] == 0x23, command});
            ++taken_;
            // A delayed reply is due from the moment the command was taken.
            std::uint64_t delay = description_.replyDelayMicros;
            // An injected delay replaces the camera's usual one for that many commands: after
            // DelayReplies(5000, 2) the next two wait 5000 microseconds, and the third is back to
            // the description's value.
            if (delayedReplies_ > 0) {
                --delayedReplies_;
                delay = delayMicros_;
            }
            due = delay ? sys::CurrentClock().NowMicros() + delay : 0;
        }
        // Wakes WaitTaken before the answer is made, which may be long delayed.
        changed_.NotifyAll();
        Answer(std::move(command), due);
        // If the camera was destroyed during Answer, its members are gone and the loop must not go
        // round to lock mutex_.
        if (destroyed) return;
    }
}

// Writes the data in blocks no larger than the slower of the path and the camera can carry: with
// blocks of 512, 1028 bytes go as 512, 512 and 4. The first failure ends it, and blocks already
// written stay written.
bool EmCamera::WriteTo(fw::Bus& bus, fw::NodeNumber node, std::uint64_t address,
                       std::span<const std::uint8_t> data) const {
    fw::NodeNumber self;
    CurrentBus(&self);
    const auto speed = bus.SpeedTo(node);
    if (!speed) return false;
    const std::size_t block = fw::MaxAsyncPayload(std::min(*speed, description_.speed));
    for (std::size_t done = 0; done < data.size(); done += block) {
        const std::size_t n = std::min(block, data.size() - done);
        if (bus.WriteFrom(self, node, address + done, data.subspan(done, n)) != fw::Status::Ok)
            return false;
    }
    return true;
}

// Runs the command and copies out all the answer needs under mutex_, then waits and writes with
// the lock released, so the host can still reach the registers during a delay or while the reply
// is on its way.
void EmCamera::Answer(std::vector<std::uint8_t> command, std::uint64_t dueMicros) {
    CommandResult result;
    bool drop = false;
    std::uint64_t statusAddress, replyAddress;
    fw::NodeNumber statusNode, replyNode;
    std::uint32_t lengthWord;
    {
        sys::CheckedLock hold(mutex_);
        result = interpreter_.Execute(command);
        // The command has already run and its effects stay; the injected failure only adds the
        // error status to its answer.
        if (failCommands_ > 0) {
            --failCommands_;
            result.error = true;
        }
        if (dropReplies_ > 0) {
            --dropReplies_;
            drop = true;
        }
        statusAddress = AddressAt(kStatusAddressOffset);
        replyAddress = AddressAt(kReplyAddressOffset);
        statusNode = statusNode_;
        replyNode = replyNode_;
        // A set length word replaces the true length in the reply, while the bytes that follow it
        // stay the same.
        lengthWord = replyLengthWord_.value_or(static_cast<std::uint32_t>(result.reply.size()));
    }
    // Sleeps again if the clock returns early. A due time of zero skips the wait.
    for (sys::Clock& clock = sys::CurrentClock(); dueMicros && clock.NowMicros() < dueMicros;)
        clock.SleepMicros(dueMicros - clock.NowMicros());

    fw::NodeNumber self;
    const auto bus = CurrentBus(&self);
    // A camera no longer at its node stays silent, though the command still counts as answered
    // below.
    if (bus && bus->NodeAt(self).get() == this) {
        if (result.error) {
            std::array<std::uint8_t, 4> seventeen{};
            fw::StoreBe32(seventeen.data(), kStatusError);
            WriteTo(*bus, statusNode, statusAddress, seventeen);
        }
        if (!drop) {
            std::vector<std::uint8_t> data(4);
            fw::StoreBe32(data.data(), lengthWord);
            const std::size_t bytes = std::min<std::size_t>(result.reply.size(), kCommandBytesMax);
            data.insert(data.end(), result.reply.begin(),
                        result.reply.begin() + static_cast<std::ptrdiff_t>(bytes));
            WriteTo(*bus, replyNode, replyAddress, data);
            std::array<std::uint8_t, 4> idle{}, ready{}, old{};
            fw::StoreBe32(ready.data(), kStatusReplyReady);
            // The reply is written first, since a host that sees the ready status may read it at
            // once. The swap succeeds only on a status of zero, so an error status written above
            // is not overwritten by ready.
            bus->LockFrom(self, statusNode, statusAddress, idle, ready, old);
        }
    }
    {
        sys::CheckedLock hold(mutex_);
        ++answered_;
    }
    changed_.NotifyAll();
}

// --- transfer control (from the interpreter, mutex_ held) ------------------------------------

std::uint8_t EmCamera::ClaimTransfer(std::uint8_t& first) {
    const std::shared_ptr<fw::Bus> bus = CurrentBus();
    sys::CheckedLock hold(streamMutex_);
    if (channel_) {
        first = *channel_;
        return 0;
    }
    const std::uint8_t a = description_.firstChannel;
    const bool dual = description_.dualChannel;
    // A dual stream also needs the channel after the first: out of 64, the first may be at most
    // 62, or 63 for a single one.
    if (!bus || a >= fw::kChannelCount - (dual ? 1 : 0)) return kBridgeInvalidParameter;
    const std::uint64_t mask = (1ull << a) | (dual ? 1ull << (a + 1) : 0);
    if (bus->ClaimChannels(mask) != fw::Status::Ok) return kBridgeChannelUsed;
    // A packet of 4096 bytes needs 4096 / 4 + 3 = 1027 units, and a dual stream twice that, 2054.
    const std::uint32_t units = BandwidthUnits(description_.packetSize) * (dual ? 2 : 1);
    if (bus->AllocateBandwidth(units) != fw::Status::Ok) {
        // Gives the channels back, so a failed claim leaves nothing reserved.
        bus->ReleaseChannels(mask);
        return kBridgeNoBandwidth;
    }
    channel_ = a;
    bandwidthUnits_ = units;
    first = a;
    return 0;
}

// Returns exactly what was claimed, using the units noted at that time. If the bus is gone there
// is nothing to return it to, and only the camera's own record is cleared.
void EmCamera::ReleaseClaimsLocked(fw::Bus* bus) {
    if (channel_ && bus) {
        bus->ReleaseChannels((1ull << *channel_) |
                             (description_.dualChannel ? 1ull << (*channel_ + 1) : 0));
        bus->ReleaseBandwidth(bandwidthUnits_);
    }
    channel_.reset();
    bandwidthUnits_ = 0;
}

// Ends the script, drops the rest of a frame being sent and gives up the claims, so a new claim is
// needed before frames can be sent again.
void EmCamera::StopTransfer() {
    const std::shared_ptr<fw::Bus> bus = CurrentBus();
    sys::CheckedLock hold(streamMutex_);
    script_.Stop();
    packetCount_ = 0;
    ReleaseClaimsLocked(bus.get());
}

bool EmCamera::SetGeometry(std::uint32_t frames, std::uint32_t words, bool) {
    // A zero is refused and the former geometry stays in force. Of the two numbers only the words
    // are kept, and they set the frame size in BuildFrameLocked.
    if (frames == 0 || words == 0) return false;
    sys::CheckedLock hold(streamMutex_);
    frameWords_ = words;
    return true;
}

void EmCamera::LoadScript(std::span<const std::uint8_t> operations) {
    sys::CheckedLock hold(streamMutex_);
    script_.Load(DecodeScript(operations));
}

void EmCamera::StartScript() {
    // The interpreter's state is guarded by mutex_, which the firmware thread holds here, and
    // streamMutex_ is taken inside it. Taking the two the other way round elsewhere could
    // deadlock.
    mutex_.AssertHeld();
    const CameraState& s = interpreter_.State();
    const CcdGeometry g{description_.serialSize, description_.parallelSize, description_.prescan,
                        description_.postscan,   description_.premask,      description_.postmask};
    sys::CheckedLock hold(streamMutex_);
    script_.Start(g, s.emGain, s.sequenceExposureTime);
    // Clears what an earlier run left over, so neither its wait nor its unsent packets delay the
    // new script.
    waitCycles_ = 0;
    packetCount_ = 0;
}

// Unlike StopTransfer, keeps the channels and bandwidth, so a script can be started again without
// a new claim.
void EmCamera::StopScript() {
    sys::CheckedLock hold(streamMutex_);
    script_.Stop();
    packetCount_ = 0;
}

void EmCamera::SetPadding(std::uint16_t halfBytes) {
    sys::CheckedLock hold(streamMutex_);
    // The value changes nothing that is sent; BuildFrameLocked only checks it against the real
    // padding.
    padding_ = halfBytes;
}

// --- stream ----------------------------------------------------------------------------

void EmCamera::BuildFrameLocked() {
    const std::vector<std::uint16_t>& pixels = script_.Pixels();
    const std::size_t natural = pixels.size() * 2;
    // The frame is as long as the geometry says, in 16-bit words, or as the pixels need if none
    // was set. A difference between the two is counted, but the frame still goes out at the
    // geometry's length.
    const std::size_t f = frameWords_ ? std::size_t{frameWords_} * 2 : natural;
    if (natural != f) ++counters_.pixelCountMismatches;
    // Without a claimed channel the frame is only counted, and packetCount_ stays 0, by which
    // OnCycle sees that there is nothing to send.
    if (!channel_) {
        ++counters_.framesUnsent;
        return;
    }
    // Computed with sign, so a negative delta larger than the frame gives an empty frame instead
    // of wrapping to a huge size.
    const std::size_t sent = static_cast<std::size_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(f) + frameLengthDelta_));
    frame_.assign(sent, 0);
    // Pixels go low byte first. Those past the end of the frame are cut, and space past the last
    // pixel stays zero.
    for (std::size_t i = 0; i < pixels.size() && 2 * i + 1 < sent; ++i) {
        frame_[2 * i] = static_cast<std::uint8_t>(pixels[i]);
        frame_[2 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    }
    const std::size_t p = description_.packetSize;
    // Rounds up, and even an empty frame takes one packet. 10000 bytes in packets of 4096 make 3
    // packets with 2288 bytes of padding, for which SetPadding should have been given 1144.
    const std::size_t k = std::max<std::size_t>(1, (sent + p - 1) / p);
    if (padding_ && std::size_t{*padding_} * 2 != k * p - sent) ++counters_.paddingMismatches;
    sendingFrame_ = script_.Frame();
    packetIndex_ = 0;
    packetCount_ = static_cast<std::uint32_t>(k);
}

void EmCamera::RecordReplay(std::uint32_t frames) {
    sys::CheckedLock hold(streamMutex_);
    replaying_ = false;
    recordFrames_ = frames;
    replayFrames_ = 0;
    replayImages_.clear();
    replayChannels_.clear();
    replayFrameEnds_.clear();
    replayNext_ = 0;
}

std::uint32_t EmCamera::ReplayFrames() const {
    sys::CheckedLock hold(streamMutex_);
    return replayFrames_;
}

bool EmCamera::StartReplay() {
    sys::CheckedLock hold(streamMutex_);
    // OnCycle indexes the recording without a check of its own, so an empty one must not be
    // started.
    if (replayChannels_.empty()) return false;
    recordFrames_ = 0;
    replayNext_ = 0;
    replaying_ = true;
    return true;
}

void EmCamera::StopReplay() {
    sys::CheckedLock hold(streamMutex_);
    replaying_ = false;
}

// Sends at most one packet. A running replay comes first and bypasses script and faults; otherwise
// the script runs only once the last packet of the frame before it has gone.
void EmCamera::OnCycle(fw::CycleContext& context) {
    std::optional<StreamFault::Kind> action;
    {
        sys::CheckedLock hold(streamMutex_);
        if (replaying_) {
            // Recorded packets lie end to end at one fixed size, the four header bytes plus the
            // payload, so packet i starts at i times that size. After the last one the replay
            // begins again.
            const std::size_t image = 4 + std::size_t{description_.packetSize};
            const std::size_t i = replayNext_;
            if (context.Send(replayChannels_[i], 0, 0,
                             std::span(replayImages_).subspan(i * image, image)))
                ++counters_.packetsSent;
            if (replayFrameEnds_[i]) ++counters_.framesSent;
            replayNext_ = i + 1 == replayChannels_.size() ? 0 : i + 1;
            return;
        }
        if (packetCount_ == 0) {
            if (!script_.Running()) return;
            if (waitCycles_ > 0) {
                --waitCycles_;
                return;
            }
            std::uint64_t units = 0;
            const ScriptMachine::Event event = script_.Run(units);
            if (event == ScriptMachine::Event::Wait) {
                // The current cycle counts as part of the wait. For three cycles the counter is
                // left at 2, the next two calls use it up, and the script goes on in the fourth.
                // Even a wait of zero ends this cycle.
                waitCycles_ = units * description_.exposureCyclesPerUnit;
                if (waitCycles_ > 0) --waitCycles_;  // this cycle is the first
                return;
            }
            if (event == ScriptMachine::Event::End) return;
            BuildFrameLocked();
            if (packetCount_ == 0) return;
        }
        const std::uint32_t j = packetIndex_;
        const std::uint32_t frame = sendingFrame_;
        // If several faults name the same packet, the last one added decides. All of them are then
        // removed, so a fault strikes once.
        for (const StreamFault& f : streamFaults_)
            if (f.frame == frame && f.packet == j) action = f.kind;
        std::erase_if(streamFaults_,
                      [&](const StreamFault& f) { return f.frame == frame && f.packet == j; });
        if (action == StreamFault::Kind::LosePacket) {
            // Nothing is sent, but the packet index below still moves on, so the receiver sees a
            // gap in the numbering.
            ++counters_.packetsLost;
        } else if (action != StreamFault::Kind::Unplug) {
            const std::size_t p = description_.packetSize;
            packet_.assign(4 + p, 0);
            // The header has the frame number in its upper half and the packet number in its
            // lower: frame 2, packet 5 gives 0x00020005. Both wrap at 65536.
            fw::StoreBe32(packet_.data(), ((sendingFrame_ & 0xFFFF) << 16) | (j & 0xFFFF));
            const std::size_t from = std::size_t{j} * p;
            if (from < frame_.size())
                std::memcpy(packet_.data() + 4, frame_.data() + from,
                            std::min(p, frame_.size() - from));
            // The channel is set whenever packets are pending: BuildFrameLocked queues none
            // without it, and StopTransfer clears both under this lock. A change that releases the
            // claim alone would break this.
            std::uint8_t channel = *channel_;
            // Packets alternate between the two channels by their number. A frame of a single
            // packet goes by the frame number instead, or the second channel would never be used.
            if (description_.dualChannel)
                channel += packetCount_ == 1 ? (sendingFrame_ & 1) : (j & 1);
            if (context.Send(channel, 0, 0, packet_)) ++counters_.packetsSent;
            if (recordFrames_ > 0) {
                replayImages_.insert(replayImages_.end(), packet_.begin(), packet_.end());
                replayChannels_.push_back(channel);
                replayFrameEnds_.push_back(packetIndex_ + 1 == packetCount_);
            }
        }
        if (++packetIndex_ == packetCount_) {
            packetCount_ = 0;
            ++counters_.framesSent;
            if (recordFrames_ > 0) {
                --recordFrames_;
                ++replayFrames_;
            }
        }
    }
    // Done after streamMutex_ is released, because being detached ends in StopTransfer, which
    // takes that lock.
    if (action == StreamFault::Kind::Unplug) {
        Unplug();
    } else if (action == StreamFault::Kind::BusReset) {
        if (const auto bus = CurrentBus()) bus->Reset();
    }
}

// An unplugged camera stops as on a stop-transfer command: its claims go.
void EmCamera::OnDetached() { StopTransfer(); }

// --- faults -------------------------------------------------------------------------------

void EmCamera::DropReplies(std::uint32_t count) {
    sys::CheckedLock hold(mutex_);
    // Sets the number of replies still to drop rather than adding to it, so 0 cancels the fault.
    // An error status is still sent.
    dropReplies_ = count;
}

void EmCamera::DelayReplies(std::uint64_t micros, std::uint32_t count) {
    sys::CheckedLock hold(mutex_);
    delayMicros_ = micros;
    delayedReplies_ = count;
}

void EmCamera::FailCommands(std::uint32_t count) {
    sys::CheckedLock hold(mutex_);
    failCommands_ = count;
}

void EmCamera::HoldCommandReady(bool hold) {
    {
        sys::CheckedLock locked(mutex_);
        holdCommandReady_ = hold;
    }
    // A command written during the hold still has its ready word set, so the firmware must be
    // woken to look again.
    changed_.NotifyAll();
}

void EmCamera::SetOwner(std::uint64_t owner) {
    sys::CheckedLock hold(mutex_);
    // Stored with the highest byte first: 0x0102030405060708 puts 0x01 at the lowest offset.
    for (int i = 0; i < 8; ++i)
        registers_[kOwnerOffset + i] = static_cast<std::uint8_t>(owner >> (56 - 8 * i));
}

void EmCamera::SetReplyLengthWord(std::optional<std::uint32_t> word) {
    sys::CheckedLock hold(mutex_);
    replyLengthWord_ = word;
}

void EmCamera::InjectStreamFault(StreamFault fault) {
    sys::CheckedLock hold(streamMutex_);
    streamFaults_.push_back(fault);
}

void EmCamera::SetFrameLengthDelta(std::int32_t delta) {
    sys::CheckedLock hold(streamMutex_);
    // Counted in bytes and used from the next frame built: -2 cuts one pixel from the end.
    frameLengthDelta_ = delta;
}

// --- observers --------------------------------------------------------------------------------

std::vector<LogEntry> EmCamera::Log() const {
    sys::CheckedLock hold(mutex_);
    return log_;
}

void EmCamera::ClearLog() {
    sys::CheckedLock hold(mutex_);
    log_.clear();
}

std::uint64_t EmCamera::CommandsAnswered() const {
    sys::CheckedLock hold(mutex_);
    return answered_;
}

// Waits for a total counted since the camera was made, not for n more. To wait for one more
// command, read CommandsAnswered first and pass that plus one. Dropped and failed replies count
// too.
void EmCamera::WaitAnswered(std::uint64_t n) const {
    sys::CheckedLock hold(mutex_);
    changed_.Wait(hold, [&] {
        mutex_.AssertHeld();
        return answered_ >= n;
    });
}

// Returns once the nth command has left the registers, which can be well before its reply, so a
// test can act while a delayed reply is still due.
void EmCamera::WaitTaken(std::uint64_t n) const {
    sys::CheckedLock hold(mutex_);
    changed_.Wait(hold, [&] {
        mutex_.AssertHeld();
        return taken_ >= n;
    });
}

std::uint32_t EmCamera::StateValue(std::uint32_t CameraState::*field) const {
    sys::CheckedLock hold(mutex_);
    return interpreter_.State().*field;
}

std::vector<std::uint8_t> EmCamera::Owner() const {
    sys::CheckedLock hold(mutex_);
    return {registers_.begin() + kOwnerOffset, registers_.begin() + kOwnerOffset + 8};
}

StreamCounters EmCamera::Counters() const {
    sys::CheckedLock hold(streamMutex_);
    return counters_;
}

std::vector<ScriptOp> EmCamera::Script() const {
    sys::CheckedLock hold(streamMutex_);
    return script_.Ops();
}

bool EmCamera::Streaming() const {
    sys::CheckedLock hold(streamMutex_);
    // Stays true after the script has ended while packets of its last frame remain. A replay
    // doesn't count.
    return script_.Running() || packetCount_ != 0;
}

std::uint64_t EmCamera::ClaimedChannelMask() const {
    sys::CheckedLock hold(streamMutex_);
    if (!channel_) return 0;
    // Must match the mask that ClaimTransfer reserved: first channel 3 on a dual camera gives
    // 0x18.
    return (1ull << *channel_) | (description_.dualChannel ? 1ull << (*channel_ + 1) : 0);
}

}  // namespace orva::sim::emcam
