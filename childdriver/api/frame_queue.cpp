/*
 * Keeps the record's queue packed: the live entries fill slots 0 to count - 1, and the slots
 * behind them are reset to default entries so that no old frame or settings pointer lingers. The
 * image handlers take entries out by value under the queue lock, release it, and only then pass
 * settings entries to ApplySettingsEntry.
 */
#include "childdriver/api/frame_queue.h"

#include <algorithm>

namespace CV {

bool AppendEntry(Orva_RefCon& refCon, const Orva_QueueEntry& entry) {
    if (refCon.count >= kQueueCapacity) return false;
    refCon.queue[refCon.count++] = entry;
    return true;
}

// index must be below count; nothing here checks it.
Orva_QueueEntry RemoveEntry(Orva_RefCon& refCon, std::uint32_t index) {
    const Orva_QueueEntry removed = refCon.queue[index];
    std::copy(refCon.queue.begin() + index + 1, refCon.queue.begin() + refCon.count,
              refCon.queue.begin() + index);
    --refCon.count;
    refCon.queue[refCon.count] = Orva_QueueEntry{};
    return removed;
}

void TakeSettingsRun(Orva_RefCon& refCon, std::uint32_t index, EntryRun& run) {
    std::uint32_t end = index;
    while (end < refCon.count && refCon.queue[end].isSettings != 0) ++end;
    if (end == index) return;
    // With count 5 and settings at 1 and 2, end is 3: entries 3 and 4 move to 1 and 2, slots 3 and
    // 4 are reset, and count becomes 3.
    std::copy(refCon.queue.begin() + index, refCon.queue.begin() + end,
              run.entries.begin() + run.count);
    run.count += end - index;
    std::copy(refCon.queue.begin() + end, refCon.queue.begin() + refCon.count,
              refCon.queue.begin() + index);
    const std::uint32_t removed = end - index;
    std::fill(refCon.queue.begin() + refCon.count - removed, refCon.queue.begin() + refCon.count,
              Orva_QueueEntry{});
    refCon.count -= removed;
}

void ClearQueue(Orva_RefCon& refCon) {
    std::fill(refCon.queue.begin(), refCon.queue.begin() + refCon.count, Orva_QueueEntry{});
    refCon.count = 0;
}

Orva_Err ApplySettingsEntry(const Orva_QueueEntry& entry) {
    const Orva_Err result = Orva_SendSettingsToCam(entry.camera, entry.settings);
    if ((entry.cbFlags & kCallbackWhenDone) != 0 && entry.callback != nullptr) {
        entry.callback(entry.userPtr, entry.userData, result, entry.cbFlags);
    }
    return result;
}

}  // namespace CV
