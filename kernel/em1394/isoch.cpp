// CvEMFW isochronous receive engine: the image buffer laid out as records of
// isochronous descriptors, attached to the bus driver's resources, and a
// worker thread that starts and stops reception, places the tail of each
// frame and counts frames, one item at a time.
#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/em1394/emfw.h"

namespace orva::em1394 {

namespace {

// BuildIsoLayout caps a run of whole packets at this many, and descriptors are cut into shares of
// the same size. Sharing one constant is what gives a record a single descriptor; with longer runs
// a record would complete piecemeal, through several callbacks.
inline constexpr ULONG kPacketsPerDescriptor = 100;
inline constexpr USHORT kUnwrittenWord = 0xFAB0;
inline constexpr ULONG kListA = 0;
inline constexpr ULONG kListB = 1;

IsoList& ListOf(EmFwDeviceExtension* ext, ULONG list) {
    return list == kListA ? ext->ListA : ext->ListB;
}
HANDLE_1394 ResourceOf(EmFwDeviceExtension* ext, ULONG list) {
    return list == kListA ? ext->ResourceA : ext->ResourceB;
}

// Writes the marker in whole 16-bit words, so with an odd size the last byte stays as it was: for
// 5 bytes, bytes 0 to 3 are filled. WaitForLanding reads at the same even offsets.
void FillUnwritten(UCHAR* buffer, ULONG bytes) {
    for (ULONG i = 0; i + 1 < bytes; i += 2) std::memcpy(buffer + i, &kUnwrittenWord, 2);
}

// Takes an item out of the queue when it is still there.
void Unqueue(EmFwDeviceExtension* ext, WorkItem* item) {
    // The worker may have taken the item already. Without the test of Queued under the lock,
    // RemoveEntryList would follow stale links and damage the queue.
    KIRQL irql;
    KeAcquireSpinLock(&ext->WorkQueueLock, &irql);
    if (item->Queued) {
        RemoveEntryList(&item->Entry);
        item->Queued = false;
    }
    KeReleaseSpinLock(&ext->WorkQueueLock, irql);
}

// The next item, or none; with none the worker counts as idle from here on,
// so the next item queued wakes it.
WorkItem* TakeWorkItem(EmFwDeviceExtension* ext) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->WorkQueueLock, &irql);
    WorkItem* item = nullptr;
    if (!IsListEmpty(&ext->WorkQueue)) {
        item = CONTAINING_RECORD(RemoveHeadList(&ext->WorkQueue), WorkItem, Entry);
        // Cleared when the item is taken, not when its work is done, so an event that arrives
        // during processing can queue the same item again and gets its own pass.
        item->Queued = false;
    } else {
        ext->WorkerIdle = true;
    }
    KeReleaseSpinLock(&ext->WorkQueueLock, irql);
    return item;
}

// The descriptors' callback, at DISPATCH_LEVEL. Every record has one
// descriptor (runs hold at most 100 packets), so its item is queued once per
// fill, and it cannot be queued again before the worker re-attaches it.
void IsochBufferCompletion(PVOID context1, PVOID context2) {
    auto* ext = static_cast<EmFwDeviceExtension*>(context1);
    QueueWorkItem(ext, &static_cast<IsoBuffer*>(context2)->Completion);
}

// Attach and detach share the record's one Irb, which is reset for each request, so the two must
// not overlap for the same record. The IRPs were allocated with the record, which lets
// ProcessCompleted re-attach without allocating any.
NTSTATUS SendDescriptors(EmFwDeviceExtension* ext, IsoBuffer* record, bool attach) {
    record->Irb = IRB{};
    if (attach) {
        record->Irb.FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
        auto& r = record->Irb.u.IsochAttachBuffers;
        r.hResource = ResourceOf(ext, record->List);
        r.nNumberOfDescriptors = record->DescriptorCount;
        r.pIsochDescriptor = record->Descriptors;
        return PMSubmitPacket(ext, record->AttachIrp, record->Irb);
    }
    record->Irb.FunctionNumber = REQUEST_ISOCH_DETACH_BUFFERS;
    auto& r = record->Irb.u.IsochDetachBuffers;
    r.hResource = ResourceOf(ext, record->List);
    r.nNumberOfDescriptors = record->DescriptorCount;
    r.pIsochDescriptor = record->Descriptors;
    return PMSubmitPacket(ext, record->DetachIrp, record->Irb);
}

// Also takes a half-built record: IsoBufferCreate calls it after any failed step, hence the test
// on each pointer. The record came from placement new in pool memory, so its destructor is called
// by hand. A record that is in use must first be detached, unqueued and off its list.
void FreeRecord(IsoBuffer* record) {
    if (record->Descriptors) {
        for (ULONG i = 0; i < record->DescriptorCount; ++i)
            if (record->Descriptors[i].Mdl) IoFreeMdl(record->Descriptors[i].Mdl);
        ExFreePoolWithTag(record->Descriptors, kPoolTag);
    }
    if (record->Intermediate) ExFreePoolWithTag(record->Intermediate, kPoolTag);
    if (record->AttachIrp) IoFreeIrp(record->AttachIrp);
    if (record->DetachIrp) IoFreeIrp(record->DetachIrp);
    record->~IsoBuffer();
    ExFreePoolWithTag(record, kPoolTag);
}

// Detaches what is attached and frees every record of the list.
void FreeList(EmFwDeviceExtension* ext, ULONG list) {
    // Detaching needs the resource handle that ResourceOf returns, so the lists have to be freed
    // before FreeResources clears the handles.
    IsoList& l = ListOf(ext, list);
    for (IsoBuffer* r = l.Head; r != nullptr;) {
        IsoBuffer* next = r->Next;
        if (r->Attached) {
            SendDescriptors(ext, r, false);
            r->Attached = 0;
        }
        // Detached, no callback can queue it again; a completion still
        // waiting in the queue must not outlive the record.
        Unqueue(ext, &r->Completion);
        FreeRecord(r);
        r = next;
    }
    l.Head = l.Tail = nullptr;
}

void FreeLists(EmFwDeviceExtension* ext) {
    FreeList(ext, kListA);
    FreeList(ext, kListB);
}

// Builds one record and appends it to its list; nothing is sent to the bus driver yet. A record
// that ends a frame receives into its own buffer of `intermediate` packets, and `copy` bytes are
// moved into the image later. Other records receive straight into the image at `offset`, and for
// them `intermediate` is only stored.
NTSTATUS IsoBufferCreate(EmFwDeviceExtension* ext, ULONG list, ULONG offset, ULONG intermediate,
                         bool starts, bool ends, ULONG bytes, ULONG copy) {
    const ULONG p = ext->PacketSize;
    // A zero packet size would make the share below zero and the descriptor count a division by
    // zero.
    if (p == 0) return STATUS_INVALID_PARAMETER;
    void* memory = ExAllocatePoolWithTag(NonPagedPool, sizeof(IsoBuffer), kPoolTag);
    if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    auto* r = new (memory) IsoBuffer{};
    r->List = list;
    r->Offset = static_cast<LONG>(offset);
    r->IntermediatePackets = intermediate;
    r->StartsFrame = starts;
    r->EndsFrame = ends;
    r->ByteCount = bytes;
    r->CopyCount = copy;
    r->Owner = ext;
    r->Completion.Type = kWorkCompleted;
    r->Completion.Data = r;
    NTSTATUS status = STATUS_SUCCESS;
    if (ends) {
        const ULONG size = intermediate * p;
        r->Intermediate = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, size, kPoolTag));
        if (r->Intermediate == nullptr) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            FillUnwritten(r->Intermediate, size);
            r->DataAddress = r->Intermediate;
        }
    } else if (ext->BufferAddress == nullptr) {
        status = STATUS_INVALID_PARAMETER;
    } else {
        r->DataAddress = ext->BufferAddress + offset;
    }
    if (NT_SUCCESS(status)) {
        const ULONG share = kPacketsPerDescriptor * p;
        // Rounds up, so a short record still gets a descriptor. With 1000-byte packets a share is
        // 100000 bytes: a 640-byte record gives 100639 / 100000 = 1, and a full run of 100 packets
        // gives 199999 / 100000 = 1.
        r->DescriptorCount = (bytes + share - 1) / share;
        void* array = ExAllocatePoolWithTag(
            NonPagedPool, sizeof(ISOCH_DESCRIPTOR) * r->DescriptorCount, kPoolTag);
        if (array == nullptr) {
            status = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            r->Descriptors = static_cast<PISOCH_DESCRIPTOR>(array);
            for (ULONG i = 0; i < r->DescriptorCount; ++i)
                new (&r->Descriptors[i]) ISOCH_DESCRIPTOR{};
        }
    }
    if (NT_SUCCESS(status)) {
        const auto stack = static_cast<CCHAR>(ext->TopOfStackDeviceObject->StackSize + 1);
        r->AttachIrp = IoAllocateIrp(stack, FALSE);
        r->DetachIrp = IoAllocateIrp(stack, FALSE);
        if (r->AttachIrp == nullptr || r->DetachIrp == nullptr)
            status = STATUS_INSUFFICIENT_RESOURCES;
    }
    // The record is not on a list yet, so it has to be freed here. Records made earlier stay
    // listed, and StartIsochTransfer frees them when the layout fails.
    if (!NT_SUCCESS(status)) {
        FreeRecord(r);
        return status;
    }
    // Counted only once the record is complete. Both figures size the resources in
    // AllocateResource, which therefore has to run after the layout is built.
    ext->DescriptorTotal += r->DescriptorCount;
    ext->LargestBuffer = std::max(ext->LargestBuffer, bytes);
    // Appending keeps the list in creation order. AttachList walks it from the head, so buffers
    // are handed over in the order in which packets are expected.
    IsoList& l = ListOf(ext, list);
    if (l.Tail)
        l.Tail->Next = r;
    else
        l.Head = r;
    l.Tail = r;
    return STATUS_SUCCESS;
}

// Called after each frame of the layout and each attached record, so that a long start is
// abandoned soon after the device leaves the Working state.
NTSTATUS StillWorking(EmFwDeviceExtension* ext) {
    return DeviceStateOf(ext) == Working ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_STATE;
}

// The records of every frame, in the order the packets arrive on each
// channel. No record lies past the N x F bytes of the frames.
NTSTATUS BuildIsoLayout(EmFwDeviceExtension* ext) {
    FreeLists(ext);
    ext->DescriptorTotal = 0;
    ext->LargestBuffer = 0;
    const ULONG n = ext->FramesPerBuffer;
    const ULONG f = ext->FrameBytes;
    const ULONG p = ext->PacketSize;
    const ULONG k = ext->PacketsPerFrame;
    // Bytes of image data in a frame's last packet. With F = 2500 and P = 1000, UpdatePadding
    // gives K = 3 and a padding of 500, so the last packet carries 500. Padding and
    // PacketsPerFrame must match the current frame and packet sizes before this runs.
    const ULONG last = p - ext->Padding;
    if (n == 0 || f == 0 || p == 0) return STATUS_INVALID_PARAMETER;
    NTSTATUS status = STATUS_SUCCESS;
    if (!ext->DualChannel) {
        for (ULONG i = 0; i < n && NT_SUCCESS(status); ++i) {
            const ULONG o = i * f;
            // The whole frame fits in one packet. The record receives all P bytes but copies only
            // F, so the padding never reaches the image, where it would overwrite the start of the
            // next frame.
            if (f <= p) {
                status = IsoBufferCreate(ext, kListA, o, 1, true, true, p, f);
            } else {
                status = IsoBufferCreate(ext, kListA, o, 1, true, false, p, 0);
                // The first and last packets have records of their own; this loop covers those
                // between. With K = 250 the runs start at packets 1, 101 and 201 and hold 100, 100
                // and 48, up to packet 248. Packet 249 follows below, making five records for the
                // frame. With K = 2 the loop does not run.
                for (ULONG j = 1; j + 1 < k && NT_SUCCESS(status); j += kPacketsPerDescriptor) {
                    const ULONG run = std::min(kPacketsPerDescriptor, k - 1 - j);
                    status = IsoBufferCreate(ext, kListA, o + j * p, 1, false, false, run * p, 0);
                }
                if (NT_SUCCESS(status))
                    status = IsoBufferCreate(ext, kListA, o + (k - 1) * p, 1, false, true, p, last);
            }
            if (NT_SUCCESS(status)) status = StillWorking(ext);
        }
        return status;
    }
    if (f <= p) {
        // Frame i arrives on channel A + (i mod 2). An odd ring would put
        // frame N on channel B where slot 0 waits on A.
        if (n % 2 != 0 && ext->Circular) return STATUS_INVALID_PARAMETER;
        // Steps by pairs, even frames on list A and odd ones on list B. With three frames and no
        // ring, A gets frames 0 and 2, B gets frame 1, and the test on i + 1 keeps a fourth record
        // from being made.
        for (ULONG i = 0; i < n && NT_SUCCESS(status); i += 2) {
            status = IsoBufferCreate(ext, kListA, i * f, 2, true, true, f, f);
            if (NT_SUCCESS(status) && i + 1 < n)
                status = IsoBufferCreate(ext, kListB, (i + 1) * f, 2, true, true, f, f);
            if (NT_SUCCESS(status)) status = StillWorking(ext);
        }
        return status;
    }
    // Packet j of a frame arrives on channel A + (j mod 2): one record each.
    for (ULONG i = 0; i < n && NT_SUCCESS(status); ++i) {
        const ULONG o = i * f;
        // The channel choice starts again at A for every frame. With K = 3, packets 0 and 2 go to
        // list A and packet 1 to list B, so an odd K loads A more heavily; StartIsochTransfer
        // allows for that.
        for (ULONG j = 0; j + 1 < k && NT_SUCCESS(status); ++j)
            status = IsoBufferCreate(ext, j % 2, o + j * p, 2, j == 0, false, p, 0);
        if (NT_SUCCESS(status))
            status = IsoBufferCreate(ext, (k - 1) % 2, o + (k - 1) * p, 2, false, true, last, last);
        if (NT_SUCCESS(status)) status = StillWorking(ext);
    }
    return status;
}

// Fills the record's descriptors: shares of at most 100 packets, received
// in place through partial MDLs of the image buffer, or into the
// intermediate buffer.
NTSTATUS PMIsochBuildDescriptors(EmFwDeviceExtension* ext, IsoBuffer* r) {
    const ULONG share = kPacketsPerDescriptor * ext->PacketSize;
    for (ULONG i = 0; i < r->DescriptorCount; ++i) {
        ISOCH_DESCRIPTOR& d = r->Descriptors[i];
        // A descriptor that has its MDL is already complete. If an allocation fails halfway, the
        // MDLs made so far stay in the array, where FreeRecord finds them.
        if (d.Mdl != nullptr) continue;
        const ULONG done = i * share;
        const ULONG length = std::min(share, r->ByteCount - done);
        PMDL mdl;
        if (r->Intermediate) {
            mdl = IoAllocateMdl(r->Intermediate + done, length, FALSE, FALSE, nullptr);
            if (mdl == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
            // The intermediate buffer is nonpaged pool, so its pages are resident and the MDL can
            // be filled without locking them.
            MmBuildMdlForNonPagedPool(mdl);
        } else {
            const ULONG at = static_cast<ULONG>(r->Offset) + done;
            // The address given here serves to size the MDL for the pages it spans. The page
            // entries themselves come from BufferMdl in the next call, so the image pages must
            // stay locked for as long as these partial MDLs are in use.
            mdl = IoAllocateMdl(ext->BufferUserAddress + at, length, FALSE, FALSE, nullptr);
            if (mdl == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
            IoBuildPartialMdl(ext->BufferMdl, mdl,
                              static_cast<UCHAR*>(MmGetMdlVirtualAddress(ext->BufferMdl)) + at,
                              length);
        }
        d.fulFlags = DESCRIPTOR_TIME_STAMP_ON_COMPLETION;
        d.Mdl = mdl;
        d.ulLength = length;
        d.nMaxBytesPerFrame = ext->DualChannel ? 2 * ext->PacketSize : ext->PacketSize;
        d.Callback = IsochBufferCompletion;
        d.Context1 = ext;
        d.Context2 = r;
    }
    return STATUS_SUCCESS;
}

// DescriptorTotal covers both lists together; this gives the share of one, which sets the minimum
// size of its resource.
ULONG ListDescriptors(const IsoList& list) {
    ULONG count = 0;
    for (const IsoBuffer* r = list.Head; r; r = r->Next) count += r->DescriptorCount;
    return count;
}

// Relies on LargestBuffer from the finished layout. The handle is written only on success, so
// after a failure it keeps its old value and FreeResources skips it if that was null.
NTSTATUS AllocateResource(EmFwDeviceExtension* ext, UCHAR channel, ULONG buffers,
                          HANDLE_1394* handle) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
    auto& r = irb.u.IsochAllocateResources;
    r.fulSpeed = SPEED_FLAGS_400;
    r.fulFlags = RESOURCE_USED_IN_LISTENING | RESOURCE_STRIP_ADDITIONAL_QUADLETS;
    r.nChannel = channel;
    r.nMaxBytesPerFrame = std::min<ULONG>(ext->PacketSize, 4088);
    r.nNumberOfBuffers = buffers;
    r.nMaxBufferSize = ext->LargestBuffer;
    r.nQuadletsToStrip = 1;
    const ULONG direction = r.fulFlags & (RESOURCE_USED_IN_LISTENING | RESOURCE_USED_IN_TALKING);
    if (direction != RESOURCE_USED_IN_LISTENING && direction != RESOURCE_USED_IN_TALKING)
        return STATUS_INVALID_PARAMETER;
    const NTSTATUS status = PMSubmitIrbSync(ext, irb);
    if (NT_SUCCESS(status)) *handle = r.hResource;
    return status;
}

// Any function code other than listen or stop is treated as a request to free the resource.
NTSTATUS ResourceRequest(EmFwDeviceExtension* ext, ULONG function, HANDLE_1394 resource) {
    IRB irb{};
    irb.FunctionNumber = function;
    if (function == REQUEST_ISOCH_LISTEN)
        irb.u.IsochListen.hResource = resource;
    else if (function == REQUEST_ISOCH_STOP)
        irb.u.IsochStop.hResource = resource;
    else
        irb.u.IsochFreeResources.hResource = resource;
    return PMSubmitIrbSync(ext, irb);
}

// Handles are cleared whatever the driver answers, so a second call does nothing.
void FreeResources(EmFwDeviceExtension* ext) {
    for (HANDLE_1394* h : {&ext->ResourceA, &ext->ResourceB}) {
        if (*h) ResourceRequest(ext, REQUEST_ISOCH_FREE_RESOURCES, *h);
        *h = nullptr;
    }
}

// Stops at the first failure and leaves the records before it attached. Their Attached flags let
// FreeList detach exactly those.
NTSTATUS AttachList(EmFwDeviceExtension* ext, ULONG list) {
    NTSTATUS status = STATUS_SUCCESS;
    for (IsoBuffer* r = ListOf(ext, list).Head; r; r = r->Next) {
        status = PMIsochBuildDescriptors(ext, r);
        if (!NT_SUCCESS(status)) return status;
        if (!r->Attached) {
            status = SendDescriptors(ext, r, true);
            r->Attached = NT_SUCCESS(status);
        }
        if (!NT_SUCCESS(status)) return status;
        status = StillWorking(ext);
        if (!NT_SUCCESS(status)) return status;
    }
    return status;
}

// The order matters: reception stops first, then buffers are detached while the handles are still
// valid, and the resources go last. Results of the single requests are ignored so that the
// teardown always runs to its end.
NTSTATUS StopIsochTransfer(EmFwDeviceExtension* ext) {
    for (HANDLE_1394 h : {ext->ResourceA, ext->ResourceB})
        if (h) ResourceRequest(ext, REQUEST_ISOCH_STOP, h);
    FreeLists(ext);
    FreeResources(ext);
    return STATUS_SUCCESS;
}

NTSTATUS StartIsochTransfer(EmFwDeviceExtension* ext) {
    NTSTATUS status = BuildIsoLayout(ext);
    if (!NT_SUCCESS(status)) {
        FreeLists(ext);
        return status;
    }
    // Each resource takes at least its own list's descriptors (with three
    // packets a frame on two channels, list A holds two thirds of them).
    const ULONG total = ext->DescriptorTotal;
    // An even split is not enough when list A is the longer one. With K = 3 and eight frames there
    // are 24 descriptors, 16 on A and 8 on B: the split gives 14 and 13, and the maximum below
    // raises A to 18 while B stays at 13.
    ULONG buffersA = ext->DualChannel ? (total + 1) / 2 + 2 : total + 2;
    ULONG buffersB = total / 2 + 1;
    buffersA = std::max(buffersA, ListDescriptors(ext->ListA) + 2);
    buffersB = std::max(buffersB, ListDescriptors(ext->ListB) + 1);
    status = AllocateResource(ext, ext->ChannelA, buffersA, &ext->ResourceA);
    if (NT_SUCCESS(status) && ext->DualChannel)
        status = AllocateResource(ext, ext->ChannelB, buffersB, &ext->ResourceB);
    if (NT_SUCCESS(status)) status = AttachList(ext, kListA);
    if (NT_SUCCESS(status) && ext->DualChannel) status = AttachList(ext, kListB);
    if (NT_SUCCESS(status)) {
        // Listening starts only after every record is attached, so the first packets already find
        // buffers waiting.
        status = ResourceRequest(ext, REQUEST_ISOCH_LISTEN, ext->ResourceA);
        if (NT_SUCCESS(status) && ext->DualChannel) {
            status = ResourceRequest(ext, REQUEST_ISOCH_LISTEN, ext->ResourceB);
            if (!NT_SUCCESS(status)) ResourceRequest(ext, REQUEST_ISOCH_STOP, ext->ResourceA);
        }
    }
    if (!NT_SUCCESS(status)) {
        FreeLists(ext);
        FreeResources(ext);
    }
    return status;
}

// With a debug level of 3 or more: waits (at most 1 s of interrupt time)
// until the last word that the record receives no longer holds the marker.
void WaitForLanding(const IsoBuffer* r) {
    if (r->ByteCount < 2) return;
    // The last word at an even offset, the same grid that FillUnwritten uses: for 501 bytes it
    // lies at 498.
    const UCHAR* word = r->Intermediate + (r->ByteCount & ~1u) - 2;
    // Interrupt time counts in units of 100 ns. The loop polls because its caller holds a spin
    // lock, where a blocking wait is not allowed. Image data that happens to equal the marker only
    // runs into the time or poll limit, and processing then goes on.
    const ULONGLONG end = KeQueryInterruptTime() + 10'000'000;
    for (ULONG polls = 0; polls < 1'000'000; ++polls) {
        USHORT value;
        std::memcpy(&value, word, 2);
        if (value != kUnwrittenWord || KeQueryInterruptTime() >= end) return;
    }
}

// Called with EngineLock held. Only records that end a frame have anything to copy; the others
// were received in place and at most count a frame's start. The counters rise even when the copy
// is skipped because the image buffer is not locked.
void PMProcessIncomingIsoBuffer(EmFwDeviceExtension* ext, IsoBuffer* r) {
    if (r->EndsFrame && r->CopyCount != 0 && r->Intermediate != nullptr) {
        const bool debug = DebugLevel >= 3;
        if (debug) WaitForLanding(r);
        if (ext->BufferLocked && r->CopyCount <= ext->PacketSize)
            std::memcpy(ext->BufferAddress + r->Offset, r->Intermediate, r->CopyCount);
        // Restores the marker after the copy, so that the next fill of this record in a ring can
        // be told from the old data.
        if (debug) FillUnwritten(r->Intermediate, r->IntermediatePackets * ext->PacketSize);
    }
    if (r->StartsFrame) ++ext->StartCount;
    if (r->EndsFrame) ++ext->EndCount;
}

void ProcessCompleted(EmFwDeviceExtension* ext, IsoBuffer* r) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->EngineLock, &irql);
    PMProcessIncomingIsoBuffer(ext, r);
    KeReleaseSpinLock(&ext->EngineLock, irql);
    // Without a ring each record is used once. It stays marked as attached, and FreeList detaches
    // it when the stream stops.
    if (!ext->Circular) return;
    // Back to the end of its resource's queue: the ring goes on.
    if (NT_SUCCESS(SendDescriptors(ext, r, false)))
        r->Attached = NT_SUCCESS(SendDescriptors(ext, r, true));
}

// Layouts, attachments and resources are changed on this thread alone, which is why they need no
// lock of their own. The local `streaming` flag tells whether there may be anything to tear down,
// and completions taken while it is false are dropped.
void WorkerRoutine(PVOID context) {
    auto* ext = static_cast<EmFwDeviceExtension*>(context);
    bool streaming = false;
    while (ext->WorkerRunning) {
        KeWaitForSingleObject(&ext->WorkerWake, Executive, KernelMode, FALSE, nullptr);
        // WorkerWake is a notification event and stays set until cleared. Clearing it before the
        // queue is drained loses nothing: an item queued before this point is found below, and one
        // queued later either sets the event again or is taken by the busy worker.
        KeClearEvent(&ext->WorkerWake);
        // Busy from here until the queue is found empty: items queued
        // meanwhile are taken without a wake-up.
        {
            KIRQL irql;
            KeAcquireSpinLock(&ext->WorkQueueLock, &irql);
            ext->WorkerIdle = false;
            KeReleaseSpinLock(&ext->WorkQueueLock, irql);
        }
        while (ext->WorkerRunning) {
            WorkItem* item = TakeWorkItem(ext);
            if (item == nullptr) break;
            switch (item->Type) {
                case kWorkStart: {
                    auto* request = CONTAINING_RECORD(item, WorkerRequest, Item);
                    request->Result = StartIsochTransfer(ext);
                    streaming = true;
                    KeSetEvent(&request->Done, IO_NO_INCREMENT, FALSE);
                    break;
                }
                case kWorkStop: {
                    auto* request = CONTAINING_RECORD(item, WorkerRequest, Item);
                    request->Result = streaming ? StopIsochTransfer(ext) : STATUS_SUCCESS;
                    streaming = false;
                    KeSetEvent(&request->Done, IO_NO_INCREMENT, FALSE);
                    break;
                }
                case kWorkCompleted:
                    if (streaming) ProcessCompleted(ext, static_cast<IsoBuffer*>(item->Data));
                    break;
                case kWorkBusReset:
                    // A bus reset ends the stream, and this thread does not restart it; that takes
                    // another StartIsochStream.
                    CompleteNotificationRequest(ext, kNotifyBusReset, 0);
                    if (streaming) StopIsochTransfer(ext);
                    streaming = false;
                    break;
                default:
                    break;
            }
        }
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// Runs a request on the worker and waits for its result. The request lives on this stack, which
// stays valid because the function returns only after Done is set. It must not be called from the
// worker itself, which would wait for its own work, nor at DISPATCH_LEVEL.
NTSTATUS SendToWorker(EmFwDeviceExtension* ext, ULONG type) {
    WorkerRequest request;
    request.Item.Type = type;
    KeInitializeEvent(&request.Done, NotificationEvent, FALSE);
    QueueWorkItem(ext, &request.Item);
    KeWaitForSingleObject(&request.Done, Executive, KernelMode, FALSE, nullptr);
    return request.Result;
}

}  // namespace

void QueueWorkItem(EmFwDeviceExtension* ext, WorkItem* item) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->WorkQueueLock, &irql);
    // An item can be in the list only once, since it has a single list entry. Several bus resets
    // that arrive before the worker gets to ResetItem therefore collapse into one.
    if (!item->Queued) {
        InsertTailList(&ext->WorkQueue, &item->Entry);
        item->Queued = true;
    }
    // A busy worker takes the item before it looks for sleep.
    const bool wake = ext->WorkerIdle;
    KeReleaseSpinLock(&ext->WorkQueueLock, irql);
    if (wake) KeSetEvent(&ext->WorkerWake, IO_NO_INCREMENT, FALSE);
}

void QueueBusReset(EmFwDeviceExtension* ext) { QueueWorkItem(ext, &ext->ResetItem); }

NTSTATUS StartIsochStream(EmFwDeviceExtension* ext) {
    if (!ext->WorkerRunning) return STATUS_INVALID_DEVICE_STATE;
    return SendToWorker(ext, kWorkStart);
}

NTSTATUS StopIsochStream(EmFwDeviceExtension* ext) {
    // With no worker there is nobody to answer, and SendToWorker would wait without end. For a
    // stop that counts as success, while StartIsochStream reports an error.
    if (!ext->WorkerRunning) return STATUS_SUCCESS;
    return SendToWorker(ext, kWorkStop);
}

// The queue, locks and events must be ready before the thread is created, because it waits on
// WorkerWake at once.
NTSTATUS StartWorker(EmFwDeviceExtension* ext) {
    InitializeListHead(&ext->WorkQueue);
    KeInitializeSpinLock(&ext->WorkQueueLock);
    KeInitializeSpinLock(&ext->EngineLock);
    KeInitializeEvent(&ext->WorkerWake, NotificationEvent, FALSE);
    // Starts as idle, so the first item queued sets the event that the new thread waits on.
    ext->WorkerIdle = true;
    // Starts signalled and resets itself when a wait succeeds: the first waiter passes and later
    // ones block until it is set again.
    KeInitializeEvent(&ext->BufferGate, SynchronizationEvent, TRUE);
    ext->ResetItem.Type = kWorkBusReset;
    ext->WorkerRunning = true;
    HANDLE thread = 0;
    NTSTATUS status =
        PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, 0, nullptr, WorkerRoutine, ext);
    if (!NT_SUCCESS(status)) {
        ext->WorkerRunning = false;
        return status;
    }
    PVOID object = nullptr;
    // The handle is traded for an object reference, which StopWorker needs to wait for the
    // thread's end and then releases.
    status = ObReferenceObjectByHandle(thread, THREAD_ALL_ACCESS, *PsThreadType, KernelMode,
                                       &object, nullptr);
    ZwClose(thread);
    if (!NT_SUCCESS(status)) {
        StopWorker(ext);
        return status;
    }
    ext->WorkerThread = static_cast<PKTHREAD>(object);
    KeSetPriorityThread(ext->WorkerThread, 31);
    return STATUS_SUCCESS;
}

void StopWorker(EmFwDeviceExtension* ext) {
    // Cleared before the event is set. If the worker happens to clear that signal, it still tests
    // this flag before it waits again.
    ext->WorkerRunning = false;
    KeSetEvent(&ext->WorkerWake, IO_NO_INCREMENT, FALSE);
    if (ext->WorkerThread) {
        // Returns only once the thread has ended and no longer uses the extension. For that reason
        // the worker itself must not call this function.
        KeWaitForSingleObject(ext->WorkerThread, Executive, KernelMode, FALSE, nullptr);
        ObDereferenceObject(ext->WorkerThread);
        ext->WorkerThread = nullptr;
    }
}

// Splits a frame into packets, rounding up. F = 2500 with P = 1000 gives 3 packets and 500 bytes
// of padding, F = 600 gives 1 and 400, F = 1000 gives 1 and 0. If either size is zero, the padding
// becomes 0 and PacketsPerFrame keeps its old value.
void UpdatePadding(EmFwDeviceExtension* ext) {
    ext->Padding = 0;
    const ULONG f = ext->FrameBytes;
    const ULONG p = ext->PacketSize;
    if (f == 0 || p == 0) return;
    if (f < p) {
        ext->Padding = p - f;
        ext->PacketsPerFrame = 1;
    } else {
        ext->PacketsPerFrame = (f + p - 1) / p;
        ext->Padding = ext->PacketsPerFrame * p - f;
    }
}

// The mapping goes first, then the page lock, then the MDL, since each step still needs the next
// one's object. Reception must have stopped by now, because the descriptors' partial MDLs refer to
// these pages.
void FreeImageBuffer(EmFwDeviceExtension* ext) {
    ext->BufferLocked = false;
    ext->LargeBufferOwner = nullptr;
    if (ext->BufferMdl) {
        if (ext->BufferAddress) MmUnmapLockedPages(ext->BufferAddress, ext->BufferMdl);
        MmUnlockPages(ext->BufferMdl);
        IoFreeMdl(ext->BufferMdl);
    }
    ext->BufferMdl = nullptr;
    ext->BufferAddress = nullptr;
}

NTSTATUS ReleaseImageBuffer(EmFwDeviceExtension* ext, bool stop) {
    NTSTATUS status = STATUS_SUCCESS;
    if (ext->BufferLocked) {
        if (stop) SendStopTransfer(ext);
        // Waits until the worker has detached and freed the records, and only then are the pages
        // unlocked. The status returned is that of this stop; without a locked buffer the function
        // just sets ImageStatus and returns success.
        status = StopIsochStream(ext);
        FreeImageBuffer(ext);
    }
    ext->ImageStatus = kStatusNoBuffer;
    return status;
}

}  // namespace orva::em1394
