// The simulated controller's acquisition entries: the region list, the
// sequence exposure time, arming, start and halt, frames of the scene
// written into the client's buffer, the status flag word, frame hand-out and
// release, and the interrupt counter. Every call is logged.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "sim/emplugin/fake_internal.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::sim::emplugin {
namespace {

// StatusWord reports either kRunning or kIdle, and adds kReady while a frame waits.
constexpr std::uint32_t kRunning = 0x1, kReady = 0x10, kIdle = 0x1000;
// Integer parameters looked up when Arm or Start is called; a later write has no effect until the
// next such call.
constexpr std::uint32_t kParamToClient = 289, kParamAddress = 290, kParamSize = 291;
constexpr std::uint32_t kParamAcquisitionKind = 262;
// The exposure time in seconds, which the sequence time entries share.
constexpr std::uint32_t kParamExposureTime = 127;
// The acquisition kind whose hand-out gives the newest frame.
constexpr std::intptr_t kNewestKind = 3;
constexpr std::int32_t kDefaultUnit = 1;
// Frames the controller keeps in its own memory when no client buffer is armed.
constexpr std::size_t kOwnFrames = 4;

// Time units: 1 milliseconds, 2 microseconds, 3 seconds.
double PerSecond(std::int32_t unit) {
    // Any unit other than 1 or 2 counts as seconds, so an unknown unit leaves the value unscaled
    // and the result is never 0 for a divisor.
    switch (unit) {
        case 1:
            return 1e3;
        case 2:
            return 1e6;
        default:
            return 1;
    }
}

// A delivered frame waiting for hand-out. The pixels belong to the client's buffer or to
// Acquisition::own, and number counts from 0 since the last Arm.
struct Ready {
    std::uint16_t* pixels;
    std::int32_t number;
};

// State shared by all the entries under one lock. RowanixFake_DeliverFrames appends to ready,
// HandOut looks at it and Release takes from it.
struct Acquisition {
    sys::CheckedMutex lock;
    std::int16_t serialBin GUARDED_BY(lock) = 1;
    std::int16_t parallelBin GUARDED_BY(lock) = 1;
    std::int32_t unit GUARDED_BY(lock) = kDefaultUnit;
    bool running GUARDED_BY(lock) = false;
    // Null means that frames go to the controller's own memory.
    std::uint8_t* target GUARDED_BY(lock) = nullptr;
    std::uint64_t targetBytes GUARDED_BY(lock) = 0;
    std::vector<std::uint16_t> own GUARDED_BY(lock);
    // The number of the next frame, which also picks the slot it is written to.
    std::uint32_t delivered GUARDED_BY(lock) = 0;
    std::deque<Ready> ready GUARDED_BY(lock);
    std::uint32_t statusWord GUARDED_BY(lock) = 0;
    bool statusFixed GUARDED_BY(lock) = false;
    // While non-zero, every hand-out fails and reports this value as its flags.
    std::uint32_t handOutFailure GUARDED_BY(lock) = 0;
    std::int16_t interruptMode GUARDED_BY(lock) = 0;
};

// A single instance for the whole process: every table filled here works on the same acquisition.
Acquisition& Acq() {
    static Acquisition acquisition;
    return acquisition;
}

void Log(int entry, const std::string& rest = {}) {
    Record("entry " + std::to_string(entry) + (rest.empty() ? "" : " " + rest));
}

// --- region list ---------------------------------------------------------------------------
// Entries that keep their one argument.
template <int N, typename T, T Acquisition::*Field>
std::int32_t Store(void*, T value) {
    Log(N, std::to_string(value));
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    a.*Field = value;
    return 1;
}

std::int32_t AddRegion(void*, std::int32_t* rect, std::int32_t index) {
    // rect must point to four integers. The index is logged but not used to place the region,
    // which goes to the end of the list.
    Log(163, std::to_string(rect[0]) + " " + std::to_string(rect[1]) + " " +
                 std::to_string(rect[2]) + " " + std::to_string(rect[3]) + " " +
                 std::to_string(index));
    std::array<std::int32_t, 6> region{rect[0], rect[1], rect[2], rect[3], 0, 0};
    {
        Acquisition& a = Acq();
        sys::CheckedLock hold(a.lock);
        // The binning is copied at this moment, so entries 156 and 158 have to be called before
        // the region they apply to. The inner block drops the lock before AppendRegion is called.
        region[4] = a.serialBin;
        region[5] = a.parallelBin;
    }
    AppendRegion(region);
    return 1;
}

std::int32_t BeginList(void*) {
    Log(166);
    ClearRegions();
    return 1;
}

template <int N>
std::int32_t Logged(void*) {
    Log(N);
    return 1;
}

template <int N>
std::int32_t LoggedInteger(void*, std::int32_t value) {
    Log(N, std::to_string(value));
    return 1;
}

// --- sequence exposure time ----------------------------------------------------------------
double ExposureTime(void*) {
    Log(102);
    const double seconds = DoubleOf(kParamExposureTime);
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    // The time is kept in seconds and scaled on reading: 0.1 s reads as 100 in unit 1 and 100000
    // in unit 2.
    return seconds * PerSecond(a.unit);
}

std::int32_t SetExposureTime(void*, double time, std::int32_t unit) {
    Log(104, std::to_string(time) + " " + std::to_string(unit));
    // Uses the unit passed in and leaves the current one alone. Setting 250 in unit 1 stores 0.25,
    // which ExposureTime returns as 250000 if the current unit is 2.
    SetDoubleOf(kParamExposureTime, time / PerSecond(unit));
    return 1;
}

std::uint16_t TimeUnit(void*) {
    Log(107);
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    return static_cast<std::uint16_t>(a.unit);
}

// --- arming, start, halt -------------------------------------------------------------------
std::int32_t Arm(void*) {
    Log(413);
    const bool toClient = IntegerOf(kParamToClient) == 1;
    const std::intptr_t address = IntegerOf(kParamAddress);
    const std::intptr_t size = IntegerOf(kParamSize);
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    // Only the address is kept; the buffer stays the client's and must outlive the deliveries into
    // it.
    a.target = toClient ? reinterpret_cast<std::uint8_t*>(address) : nullptr;
    // A zero or negative size becomes 0, which holds no frame, so delivery falls back to the
    // controller's own memory.
    a.targetBytes = toClient && size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // Arming restarts the frame numbers at 0 and drops frames not yet released. Start does
    // neither.
    a.delivered = 0;
    a.ready.clear();
    return 1;
}

std::int32_t Start(void*) {
    Log(310);
    const bool toClient = IntegerOf(kParamToClient) == 1;
    const std::int32_t answer = AnswerOf(310);
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    // Turning the client-buffer parameter off after Arm takes effect here. Turning it on does not,
    // since only Arm reads the address and size.
    if (!toClient) {
        a.target = nullptr;
        a.targetBytes = 0;
    }
    // Set whatever answer the test chose for this entry.
    a.running = true;
    return answer;
}

std::int32_t Halt(void*) {
    Log(3);
    const std::int32_t answer = AnswerOf(3);
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    // Frames already waiting stay in the queue and can still be handed out after the halt.
    a.running = false;
    return answer;
}

// --- status, hand-out, interrupts ----------------------------------------------------------
std::uint32_t StatusWord(void*) {
    Log(209);
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    if (a.statusFixed) return a.statusWord;
    // A running acquisition with a frame waiting gives 0x11, an idle one without gives 0x1000; the
    // bits the test set are added on top.
    return (a.running ? kRunning : kIdle) | (a.ready.empty() ? 0 : kReady) | a.statusWord;
}

std::int32_t HandOut(void*, void** frame, std::int32_t* aux, std::uint32_t* flags) {
    Log(393);
    const bool newest = IntegerOf(kParamAcquisitionKind) == kNewestKind;
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    // Written on success too. Both an empty queue and a set failure return 0, and the flags tell
    // them apart: 0 when there is simply no frame.
    if (flags != nullptr) *flags = a.handOutFailure;
    if (a.handOutFailure != 0 || a.ready.empty()) return 0;
    // The frame stays in the queue, so calling again before Release returns the same one, or a
    // newer one in the newest-frame kind if more has been delivered.
    const Ready& r = newest ? a.ready.back() : a.ready.front();
    if (frame != nullptr) *frame = r.pixels;
    if (aux != nullptr) *aux = r.number;
    return 1;
}

std::int32_t Release(void*) {
    Log(394);
    const bool newest = IntegerOf(kParamAcquisitionKind) == kNewestKind;
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    // In the newest-frame kind the older frames were passed over, so all go at once; otherwise
    // only the oldest goes. Releasing with nothing waiting still answers 1.
    if (newest)
        a.ready.clear();
    else if (!a.ready.empty())
        a.ready.pop_front();
    return 1;
}

std::int32_t BytesPerPixel(void*) { return AnswerOf(218); }

std::int32_t ClearInterrupts(void*) {
    Log(381);
    RowanixFake_SetInterruptCount(0);
    return 1;
}

template <typename Fn>
void Put(void** table, std::size_t count, std::size_t entry, Fn fn) {
    // Entries past the end of a shorter table are skipped.
    if (entry < count) table[entry] = reinterpret_cast<void*>(fn);
}

}  // namespace

// Writes only the slots named here and leaves the rest of the table as it was.
void InstallAcquisitionEntries(void** table, std::size_t count) {
    Put(table, count, 3, &Halt);
    Put(table, count, 102, &ExposureTime);
    Put(table, count, 104, &SetExposureTime);
    Put(table, count, 106, &Store<106, std::int32_t, &Acquisition::unit>);
    Put(table, count, 107, &TimeUnit);
    Put(table, count, 156, &Store<156, std::int16_t, &Acquisition::serialBin>);
    Put(table, count, 158, &Store<158, std::int16_t, &Acquisition::parallelBin>);
    Put(table, count, 163, &AddRegion);
    Put(table, count, 165, &Logged<165>);
    Put(table, count, 166, &BeginList);
    Put(table, count, 171, &Logged<171>);
    Put(table, count, 172, &LoggedInteger<172>);
    Put(table, count, 174, &LoggedInteger<174>);
    Put(table, count, 209, &StatusWord);
    Put(table, count, 218, &BytesPerPixel);
    Put(table, count, 310, &Start);
    Put(table, count, 337, &Logged<337>);
    Put(table, count, 381, &ClearInterrupts);
    Put(table, count, 383, &Store<383, std::int16_t, &Acquisition::interruptMode>);
    Put(table, count, 393, &HandOut);
    Put(table, count, 394, &Release);
    Put(table, count, 413, &Arm);
}

void ResetAcquisition() {
    Acquisition& a = Acq();
    sys::CheckedLock hold(a.lock);
    a.serialBin = a.parallelBin = 1;
    a.unit = kDefaultUnit;
    a.running = false;
    a.target = nullptr;
    a.targetBytes = 0;
    // Clearing this memory invalidates the pointers in ready, which is emptied under the same
    // lock.
    a.own.clear();
    a.delivered = 0;
    a.ready.clear();
    a.statusWord = 0;
    a.statusFixed = false;
    a.handOutFailure = 0;
    a.interruptMode = 0;
}

}  // namespace orva::sim::emplugin

using namespace orva::sim::emplugin;

// Writes the frames before it returns, whether or not the acquisition was started.
void RowanixFake_DeliverFrames(std::uint32_t count) {
    // Negative answers become 0, and a width or height of 0 delivers nothing.
    const auto width = static_cast<std::uint32_t>(std::max(AnswerOf(135), 0));
    const auto height = static_cast<std::uint32_t>(std::max(AnswerOf(136), 0));
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Rounded up to an even number of pixels: 5 x 3 = 15 pixels take 16, or 32 bytes. The extra
    // pixel is not written.
    const std::uint64_t frameBytes = (pixels + pixels % 2) * 2;
    std::uint32_t interrupts = 0;
    {
        Acquisition& a = Acq();
        orva::sys::CheckedLock hold(a.lock);
        for (std::uint32_t n = 0; n < count && pixels > 0; ++n) {
            std::uint16_t* out = nullptr;
            // Whole frames that fit the client's buffer, used as a ring. With 100 bytes and frames
            // of 32 there are three slots, and frame 3 goes to slot 0 again.
            const std::uint64_t slots = frameBytes == 0 ? 0 : a.targetBytes / frameBytes;
            if (a.target != nullptr && slots > 0) {
                out =
                    reinterpret_cast<std::uint16_t*>(a.target + (a.delivered % slots) * frameBytes);
            } else {
                // The controller's own frames; the oldest ready one is dropped
                // before its memory is written again.
                const std::uint64_t stride = frameBytes / 2;
                // A new frame size reallocates the memory, so the pointers still waiting in ready
                // would dangle and are dropped with it.
                if (a.own.size() != stride * kOwnFrames) {
                    a.own.assign(stride * kOwnFrames, 0);
                    a.ready.clear();
                }
                if (a.ready.size() >= kOwnFrames) a.ready.pop_front();
                // With four slots, frame 4 reuses the memory of frame 0, which the line above has
                // taken from the queue if it was still there.
                out = a.own.data() + (a.delivered % kOwnFrames) * stride;
            }
            for (std::uint64_t p = 0; p < pixels; ++p)
                out[p] = ScenePixel(a.delivered, static_cast<std::uint32_t>(p % width),
                                    static_cast<std::uint32_t>(p / width));
            a.ready.push_back({out, static_cast<std::int32_t>(a.delivered)});
            ++a.delivered;
            // Interrupt mode 3 counts two interrupts for each frame, other modes one.
            interrupts += a.interruptMode == 3 ? 2 : 1;
        }
    }
    // Added as one sum after the lock is released.
    AddInterrupts(interrupts);
}

// With fixed set, the word replaces the whole status; otherwise it is combined with the bits
// worked out from the state.
void RowanixFake_SetStatusWord(std::uint32_t word, bool fixed) {
    Acquisition& a = Acq();
    orva::sys::CheckedLock hold(a.lock);
    a.statusWord = word;
    a.statusFixed = fixed;
}

// Waiting frames are kept during the failure, so setting 0 lets hand-out go on with them.
void RowanixFake_SetHandOutFailure(std::uint32_t flags) {
    Acquisition& a = Acq();
    orva::sys::CheckedLock hold(a.lock);
    a.handOutFailure = flags;
}

// In seconds whatever the current time unit is.
double RowanixFake_ExposureSeconds() { return DoubleOf(kParamExposureTime); }
