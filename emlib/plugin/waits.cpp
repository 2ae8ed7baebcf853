// The plug-in cameras' transfer events and interrupt counters, the platform
// class, and the public transfer waits with their native and plug-in paths.
#include <cstdio>

#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi_internal.h"
#include "emlib/plugin/plugin_internal.h"
#include "platform/devio/devio.h"
#include "platform/sys/os_facts.h"

namespace orva::emlib::plugin {
namespace {

// Waits for the start or end of a transfer, in one of two ways. Native cameras wait on an event
// slot; plug-in cameras do the same on the later NT class, and on older platforms poll the
// controller's interrupt count instead. Both ways share the per-camera event block, which holds
// the two event handles and the counts already reported. Events therefore have to be created
// before an event wait, and the counters cleared when counting starts afresh.
enum PlatformClass : i16 { kWindows9x = 1, kNt4 = 2, kLaterNt = 3 };

constexpr const char* kStartEventName = "PICamera%dSOT";
constexpr const char* kEndEventName = "PICamera%dEOT";
constexpr u32 kInvalidEvent = devio::kInvalidHandle;

// The index is not checked here, so callers test it first.
em1394::CameraEventBlock& Events(i16 AnHdev) { return Ddi().events[AnHdev]; }

u32 CreateNamedEvent(const char* format, i16 AnHdev) {
    // The longest name, with the index -32768, takes 17 characters and fits with room to spare.
    char name[40];
    std::snprintf(name, sizeof name, format, static_cast<int>(AnHdev));
    return devio::CreateEvent(name, false, false);
}

void CloseEvent(u32& slot) {
    // Neither an empty slot nor a failed creation is closed. As the slot is set to 0 afterwards,
    // closing it twice does no harm.
    if (slot != 0 && slot != kInvalidEvent) devio::CloseHandle(slot);
    slot = 0;
}

// Waits on an event slot; 1 when it was signalled within the time.
rs_bool WaitSlot(u32 slot, u32 milliseconds) {
    return devio::WaitForSingleObject(slot, milliseconds) == devio::kWaitObject0 ? 1 : 0;
}

// The frames counted so far by the controller's interrupt count, by mode:
// starts for mode 1, ends for mode 2, and in mode 3 one count for each start
// and each end.
u32 FramesCounted(u32 count, i16 mode, bool starts) {
    // Interrupts alternate, beginning with a start: a count of 5 means 3 starts and 2 ends.
    if (mode == 3) return starts ? count / 2 + count % 2 : count / 2;
    // A mode that does not count the wanted side gives 0, so a polling wait for it runs until its
    // time is up.
    return mode == (starts ? 1 : 2) ? count : 0;
}

// The plug-in wait: the camera's event on the current platform, else the
// polling of the controller's interrupt count until the time runs out.
rs_bool PluginWait(i16 AnHdev, u32 milliseconds, bool start) {
    if (!ValidIndex(AnHdev)) return 0;
    orva::em1394::CameraEventBlock& events = Events(AnHdev);
    if (pi_find_platform() == kLaterNt)
        return WaitSlot(start ? events.sot : events.eot, milliseconds);
    // The number is compared with the camera count before the entry is read, because a valid event
    // index need not belong to a known camera.
    void* controller = AnHdev < core::CameraCount() ? core::Entry(AnHdev).controller : nullptr;
    if (controller == nullptr) {
        core::SetError(C3_BAD_CONTROLLER);
        return 0;
    }
    const i16 mode = TransferOf(AnHdev).interruptMode;
    // A reference into the event block, so the count seen here is remembered for the next wait.
    // Starts and ends are kept apart, and waiting for one does not use up the other.
    u32& lastSeen = start ? events.lastStartCount : events.lastEndCount;
    // The elapsed time is an unsigned difference, which stays right when the tick counter wraps
    // around. The loop tests after its body, so even a time of 0 polls once.
    const u32 begin = TimeGetTime();
    do {
        const u32 frames = FramesCounted(InterruptCount(controller), mode, start);
        if (frames > lastSeen) {
            // Frames that came in meanwhile are reported together: with 2 seen and 5 counted, this
            // wait succeeds once and the next one needs a sixth.
            lastSeen = frames;
            return 1;
        }
    } while (TimeGetTime() - begin < milliseconds);
    return 0;
}

rs_bool NativeWait(i16 AnHdev, u32 milliseconds, bool start) {
    if (!ValidIndex(AnHdev)) return 0;
    const u32 slot = start ? Events(AnHdev).sot : Events(AnHdev).eot;
    // Clears an earlier signal first, so only a transfer signalled after this point ends the wait.
    devio::ResetEvent(slot);
    return WaitSlot(slot, milliseconds);
}

// Checks the camera before reading its entry, then picks the path by driver type; the chosen
// wait's result is returned unchanged.
rs_bool PublicWait(i16 hcam, u32 milliseconds, bool start) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (core::Entry(hcam).driverType != 0)
        return start ? pi_exp_wait_start_xfer(hcam, milliseconds)
                     : pi_exp_wait_end_xfer(hcam, milliseconds);
    return start ? pm_exp_wait_start_xfer(hcam, milliseconds)
                 : pm_exp_wait_end_xfer(hcam, milliseconds);
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

i16 pi_find_platform() {
    const orva::sys::OsFacts facts = orva::sys::CurrentOsFacts();
    if (!facts.platformNt) return kWindows9x;
    // Major versions up to 4 are the older NT class; anything above gets the event path.
    return facts.major <= 4 ? kNt4 : kLaterNt;
}

// Does nothing on platforms that poll, and reports success there too. The slots are overwritten,
// so existing events should be deleted before this is called again.
rs_bool pi_create_events(i16 AnHdev) {
    if (pi_find_platform() != kLaterNt || !ValidIndex(AnHdev)) return 1;
    orva::em1394::CameraEventBlock& events = Events(AnHdev);
    events.sot = CreateNamedEvent(kStartEventName, AnHdev);
    events.eot = CreateNamedEvent(kEndEventName, AnHdev);
    void* controller = AnHdev < core::CameraCount() ? core::Entry(AnHdev).controller : nullptr;
    // The events exist even when no controller is open, but then nobody is told their handles.
    if (controller != nullptr) {
        SetInteger(controller, kParamStartEvent, static_cast<std::intptr_t>(events.sot));
        SetInteger(controller, kParamEndEvent, static_cast<std::intptr_t>(events.eot));
    }
    return 1;
}

rs_bool pi_delete_events(i16 AnHdev) {
    if (pi_find_platform() != kLaterNt || !ValidIndex(AnHdev)) return 1;
    CloseEvent(Events(AnHdev).sot);
    CloseEvent(Events(AnHdev).eot);
    return 1;
}

// A wait succeeds only when the count exceeds the last one seen. If the controller restarted at 0
// while 7 was still remembered, the first seven frames would go unnoticed.
rs_bool pi_clear_interrupt_counters(i16 AnHdev) {
    if (!ValidIndex(AnHdev)) return 1;
    Events(AnHdev).lastEndCount = 0;
    Events(AnHdev).lastStartCount = 0;
    return 1;
}

rs_bool pm_exp_wait_start_xfer(i16 AnHdev, u32 milliseconds) {
    return NativeWait(AnHdev, milliseconds, true);
}
rs_bool pm_exp_wait_end_xfer(i16 AnHdev, u32 milliseconds) {
    return NativeWait(AnHdev, milliseconds, false);
}
rs_bool pi_exp_wait_start_xfer(i16 AnHdev, u32 milliseconds) {
    return PluginWait(AnHdev, milliseconds, true);
}
rs_bool pi_exp_wait_end_xfer(i16 AnHdev, u32 milliseconds) {
    return PluginWait(AnHdev, milliseconds, false);
}
rs_bool pl_exp_wait_start_xfer(i16 hcam, u32 milliseconds) {
    return PublicWait(hcam, milliseconds, true);
}
rs_bool pl_exp_wait_end_xfer(i16 hcam, u32 milliseconds) {
    return PublicWait(hcam, milliseconds, false);
}
