// Memory descriptor lists over kernel memory or over a process's user
// memory. User memory is reached only by probing and locking it in the
// owning process's context (MmProbeAndLockPages), which pins it until
// MmUnlockPages. Freeing an MDL that is still locked or mapped is reported.
#pragma once

#include "platform/wdm/where.h"

#include "platform/wdm/irp.h"
#include "platform/wdm/process.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

inline constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
inline constexpr CSHORT MDL_PAGES_LOCKED = 0x0002;
inline constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;
inline constexpr CSHORT MDL_PARTIAL = 0x0010;

enum LOCK_OPERATION { IoReadAccess = 0, IoWriteAccess = 1, IoModifyAccess = 2 };
enum MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };

class Process;

struct MDL {
    MDL* Next = nullptr;
    CSHORT Size = 0;
    CSHORT MdlFlags = 0;
    PVOID MappedSystemVa = nullptr;
    ULONG ByteCount = 0;
    ULONG ByteOffset = 0;
    // The described memory: a kernel address, or a user address of process.
    PVOID kernelVa_ = nullptr;
    UserAddress userVa_{};
    Process* process_ = nullptr;  // set when user pages are locked
    void* host_ = nullptr;        // where the locked pages are
    bool pinned_ = false;         // this MDL holds the pin
};
using PMDL = MDL*;

// An MDL over length bytes of kernel memory at va; with irp (and not
// secondary) it becomes the IRP's MdlAddress.
PMDL IoAllocateMdl(PVOID va, ULONG length, BOOLEAN secondary, BOOLEAN chargeQuota, PIRP irp,
                   Where where = Where::Here());
// An MDL over length bytes of user memory at address (of the process that
// later probes it).
PMDL IoAllocateMdl(UserAddress address, ULONG length, BOOLEAN secondary, BOOLEAN chargeQuota,
                   PIRP irp, Where where = Where::Here());
void IoFreeMdl(PMDL mdl, Where where = Where::Here());
// Describes non-paged kernel memory: mapped at once.
void MmBuildMdlForNonPagedPool(PMDL mdl);
// Resolves the MDL's user address in the calling thread's process, checks the
// access and pins the memory; raises StructuredException
// (STATUS_ACCESS_VIOLATION) when the memory is not there with that access.
void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation,
                         Where where = Where::Here());
void MmUnlockPages(PMDL mdl, Where where = Where::Here());
// The system address of the locked memory; null when mapping fails
// (injectable).
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority, Where where = Where::Here());
void MmUnmapLockedPages(PVOID address, PMDL mdl, Where where = Where::Here());
// Makes target describe length bytes of source's memory from va (an address
// inside source, as MmGetMdlVirtualAddress gives); length 0 means the rest.
void IoBuildPartialMdl(PMDL source, PMDL target, PVOID va, ULONG length);

inline ULONG MmGetMdlByteCount(const MDL* mdl) { return mdl->ByteCount; }
inline ULONG MmGetMdlByteOffset(const MDL* mdl) { return mdl->ByteOffset; }
// The described start address: the kernel address, or for user memory the
// user address as a pointer value that must not be dereferenced.
PVOID MmGetMdlVirtualAddress(const MDL* mdl);

// Makes the n-th mapping (1 = the next) fail, once.
void FailMdlMapping(unsigned n);
// Live MDLs as texts (teardown report), and the count of locked or mapped ones.
std::vector<std::string> LiveMdls();

}  // namespace orva::wdm
