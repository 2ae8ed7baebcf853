// The arithmetic of the continuous ring: N frame slots in the client's
// buffer, A frames arrived (counted by the driver from the arming), R frames
// the client has consumed. Frame n (from 1) lies in slot (n - 1) mod N.
#pragma once

#include <cstdint>

#include "emlib/cvemcam.h"

namespace orva::emlib::exp {

class FrameRing {
public:
    // Whole frames a buffer of `size` bytes holds; the remainder stays unused.
    static constexpr u32 SlotCount(u32 size, u32 frameBytes) {
        return frameBytes == 0 ? 0 : size / frameBytes;
    }
    // Slot of frame n (from 1); slot 0 for a ring without slots or frame 0.
    static constexpr u32 SlotOf(std::uint64_t n, u32 slots) {
        return slots == 0 || n == 0 ? 0 : static_cast<u32>((n - 1) % slots);
    }
    static constexpr u32 NewestSlot(u32 arrived, u32 slots) { return SlotOf(arrived, slots); }
    static constexpr u32 OldestSlot(u32 read, u32 slots) { return slots == 0 ? 0 : read % slots; }
    // The driver is more than one ring ahead of the oldest unread frame.
    static constexpr bool Overrun(u32 read, u32 arrived, u32 slots) {
        return std::uint64_t{read} + slots < arrived;
    }
    // Completed passes through the ring.
    static constexpr u32 Passes(u32 arrived, u32 slots) { return slots == 0 ? 0 : arrived / slots; }
    // An arrived frame the client has not consumed yet.
    static constexpr bool Unread(u32 read, u32 arrived) { return read < arrived; }
    // Byte offset of a slot.
    static constexpr std::uint64_t Offset(u32 slot, u32 frameBytes) {
        return std::uint64_t{slot} * frameBytes;
    }
};

}  // namespace orva::emlib::exp
