// The frame and settings queue of a per-open record: the fixed array of
// entries in order (index 0 the head), and applying a settings entry. Every
// function here but ApplySettingsEntry needs the record's queue lock.
#pragma once

#include <array>
#include <cstdint>

#include "childdriver/api/refcon.h"

namespace CV {

// Entries taken out of the queue, kept by value until they are served.
struct EntryRun {
    std::array<Orva_QueueEntry, kQueueCapacity> entries{};
    std::uint32_t count = 0;
};

// Appends entry at the tail; false when the queue is full.
bool AppendEntry(Orva_RefCon& refCon, const Orva_QueueEntry& entry) REQUIRES(refCon.queueLock);

// Removes the entry at index (the ones behind it move up by one).
Orva_QueueEntry RemoveEntry(Orva_RefCon& refCon, std::uint32_t index) REQUIRES(refCon.queueLock);

// Removes the settings entries that stand in a row from index on, in order,
// and appends them to run.
void TakeSettingsRun(Orva_RefCon& refCon, std::uint32_t index, EntryRun& run)
    REQUIRES(refCon.queueLock);

// Forgets every entry without calling anyone back.
void ClearQueue(Orva_RefCon& refCon) REQUIRES(refCon.queueLock);

// Applies a settings entry with Orva_SendSettingsToCam (which takes the queue
// lock itself) and, when the entry asks for it (cbFlags bit 0) and has a
// callback, calls it with the send's result and the entry's cbFlags. The
// send's result.
Orva_Err ApplySettingsEntry(const Orva_QueueEntry& entry);

inline constexpr std::uint32_t kCallbackWhenDone = 1u;      // cbFlags bit 0
inline constexpr std::uint32_t kCallbackWhenExposed = 2u;   // cbFlags bit 1
// The flags word of the two kinds of call.
inline constexpr std::uint32_t kFrameDoneCall = 1u;
inline constexpr std::uint32_t kExposeDoneCall = 2u;

}  // namespace CV
