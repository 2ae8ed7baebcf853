/*
 * Runs the plain list operations under the caller's spin lock, so that reading the old first entry
 * and relinking form one step.
 */
#include "platform/wdm/list.h"

namespace orva::wdm {

PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
    SpinLockHold hold(*lock);
    PLIST_ENTRY first = IsListEmpty(head) ? nullptr : head->Flink;
    InsertTailList(head, entry);
    return first;
}

PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
    SpinLockHold hold(*lock);
    PLIST_ENTRY first = IsListEmpty(head) ? nullptr : head->Flink;
    InsertHeadList(head, entry);
    return first;
}

PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock) {
    SpinLockHold hold(*lock);
    // Without this test, RemoveHeadList would hand back the head itself as an entry.
    if (IsListEmpty(head)) return nullptr;
    return RemoveHeadList(head);
}

}  // namespace orva::wdm
