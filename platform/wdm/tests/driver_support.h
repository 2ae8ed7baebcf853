// Pieces the test drivers share.
#pragma once

#include "platform/wdm/wdm.h"

namespace orva::wdm::testing {

// Completes irp with status and information; returns status.
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information = 0);
// Passes irp on to lower with the current stack location.
NTSTATUS PassDown(PDEVICE_OBJECT lower, PIRP irp);
// Passes a removal down, then detaches device from lower and deletes it.
NTSTATUS PassRemovalDownAndDelete(PDEVICE_OBJECT device, PDEVICE_OBJECT lower, PIRP irp);
// Locks the caller's output buffer of a neither request (in the caller's
// process) and keeps it locked in *kept.
NTSTATUS LockOutputAndKeep(PIRP irp, PMDL* kept);
// Unlocks and frees a buffer kept by LockOutputAndKeep.
void ReleaseKept(PMDL* kept);

}  // namespace orva::wdm::testing
