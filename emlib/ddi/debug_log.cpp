// The binary debug log, the trace texts it carries, the entry guard and the
// small system services (process, thread, time, memory, date stamp).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "emlib/ddi/ddi_internal.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/clock.h"
#include "platform/sys/exclusive_file.h"
#include "platform/sys/wait.h"

namespace orva::emlib {
namespace {

// Writes binary log records, guards entry into the library, and offers memory and time helpers
// that report through the library's error code. A trace text passes from Trace through LogTextF
// and LogText to LogRecord, the one place that touches the file. Trace filters by a process-wide
// level that stays 0, which writes no traces, until ReadTraceLevel or SetTraceLevel changes it;
// direct log calls ignore the level. pd_dbg_enter and pd_dbg_leave share one guard and must be
// paired on the same thread.
constexpr std::size_t kMaxLogPath = 259;

// Atomic because any thread may trace while another sets the level.
std::atomic<int> gTraceLevel{0};

// Memory codes.
constexpr i16 C31_INVALID_HEAP = 31000;
constexpr i16 C31_MEMALLOC_FAILED = 31001;
constexpr i16 C31_MEMCALLOC_FAILED = 31002;
constexpr i16 C31_MEMREALLOC_FAILED = 31003;
constexpr i16 C30_CANT_READ_TIME = 30001;

// The rounding of each heap id (0 public, 1 private).
constexpr u32 kHeapGranule[2] = {64, 1024};

// Rounds up to a multiple of the heap's granule: 100 bytes become 128 on heap 0 and 1024 on heap
// 1, and 0 stays 0. For an unknown heap it sets the error code and leaves *rounded alone, so
// callers only have to return.
bool RoundSize(u32 size, i16 heap, std::size_t* rounded) {
    // Must come before the table lookup, which heap indexes directly.
    if (heap != 0 && heap != 1) {
        pv_set_error_code(C31_INVALID_HEAP);
        return false;
    }
    const std::size_t granule = kHeapGranule[heap];
    *rounded = (std::size_t{size} + granule - 1) / granule * granule;
    return true;
}

// The owner of the entry guard and the first conflict seen.
struct GuardRecord {
    // A null name or a line of -1 marks a record that names no owner.
    const char* name = nullptr;
    i32 line = -1;
    u32 process = 0;
    u32 thread = 0;
    u32 time = 0;
};

// Two locks with different lifetimes: section stays held from a successful enter to its leave,
// while recordLock is held just long enough to read or change the records. A caller that fails to
// get section can therefore still inspect the owner.
struct EntryGuard {
    sys::CheckedRecursiveMutex section;
    sys::CheckedMutex recordLock;
    GuardRecord owner GUARDED_BY(recordLock);
    GuardRecord conflict GUARDED_BY(recordLock);
};

// A function-local static, so the guard is built on first use, and only once even if several
// threads arrive together.
EntryGuard& Guard() {
    static EntryGuard guard;
    return guard;
}

}  // namespace

u32 TimeGetTime() { return sys::TickCountMillis(); }

int TraceLevel() { return gTraceLevel.load(); }
void SetTraceLevel(int level) { gTraceLevel.store(level); }

// Level 3 writes failures (threshold 1) and progress (threshold 2) but not details (threshold 3),
// since a level must exceed the threshold.
void ReadTraceLevel() {
    const char* value = std::getenv("KELBO_DDI_TRACE_LEVEL");
    gTraceLevel.store(value != nullptr ? std::atoi(value) : 0);
}

// Appends a nine-byte head and then the data, so a 20-byte text takes 29 bytes. The environment
// variable is read and the file opened anew for each record. Failures are dropped without a
// report, so logging never changes the result of the caller.
void LogRecord(char type, const void* data, u32 length) {
    const char* variable = std::getenv("KELBO_DDI_LOG_FILE");
    if (variable == nullptr) return;
    // A longer path is cut to 259 characters, not refused.
    const std::string path(variable, strnlen(variable, kMaxLogPath));
    if (path.empty()) return;
    sys::ExclusiveAppendFile file;
    // A file that another writer holds loses this record.
    if (!file.Open(path)) return;
    const u32 time = TimeGetTime();
    // Laid out by hand as time (4 bytes), type (1) and length (4), in the machine's byte order; a
    // struct would bring padding into the file.
    std::uint8_t head[9];
    std::memcpy(head, &time, 4);
    head[4] = static_cast<std::uint8_t>(type);
    std::memcpy(head + 5, &length, 4);
    if (!file.Append(head, sizeof head)) return;
    // With length 0, data is never touched and may be null.
    if (length > 0) file.Append(data, length);
}

void LogText(const char* text) { LogRecord('S', text, static_cast<u32>(std::strlen(text) + 1)); }

// Texts longer than 1023 characters are cut, here and in Trace.
void LogTextF(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogText(text);
}

// The level is tested before any formatting, so a disabled trace costs little. The finished
// message goes on as a %s argument, so percent signs in it are not interpreted again. Prefix and
// message share the 1024 bytes of LogTextF, so a message near that limit loses its end.
void Trace(int threshold, const char* operation, const char* format, ...) {
    if (TraceLevel() <= threshold) return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    LogTextF("DDI: %s - %s\n", operation, message);
}

}  // namespace orva::emlib

using namespace orva::emlib;

u32 pd_getpid() { return static_cast<u32>(::getpid()); }

u32 pd_threadid() { return static_cast<u32>(::syscall(SYS_gettid)); }

// Milliseconds since pd_ddi_init last set startTime; before the first call startTime is 0 and the
// tick count itself comes back.
u32 pd_get_time() {
    const u32 now = TimeGetTime();
    const u32 start = Ddi().startTime;
    return now > start ? now - start : start - now;
}

void pd_sleep(u32 milliseconds) { orva::sys::Sleep(milliseconds); }

// The guard is left held by a successful enter until the matching leave, so
// the analysis cannot follow it across the two calls.
i16 pd_dbg_enter(const char* operation, i32 line) NO_THREAD_SAFETY_ANALYSIS {
    EntryGuard& guard = Guard();
    GuardRecord caller{operation, line, pd_getpid(), pd_threadid(), pd_get_time()};
    // Never blocks. The mutex is recursive, so a nested call on the owning thread succeeds and
    // needs a leave of its own; a caller on another thread gets 0 and must not call pd_dbg_leave.
    const bool busy = !guard.section.try_lock();
    orva::sys::CheckedLock hold(guard.recordLock);
    if (busy) {
        Trace(kTraceProgress, "pd_dbg_enter",
              "Error: Library was already busy when new api call was made\n");
        const GuardRecord& owner = guard.owner;
        if (owner.name == nullptr || owner.line == -1) {
            Trace(kTraceProgress, "pd_dbg_enter", "\n    >>> %8dms: this(%d,%d: %s,%d)\n",
                  static_cast<int>(caller.time), static_cast<int>(caller.process),
                  static_cast<int>(caller.thread), caller.name ? caller.name : "", caller.line);
        } else if (guard.conflict.name == nullptr) {
            // Only the first conflict with a known owner is stored and traced in full; later ones
            // produce just the general message above.
            guard.conflict = owner;
            Trace(kTraceProgress, "pd_dbg_enter",
                  "\n    >>> %8dms: this (%d,%d: %s,%d)\n    >>> %8dms: owner(%d,%d: %s,%d)\n",
                  static_cast<int>(caller.time), static_cast<int>(caller.process),
                  static_cast<int>(caller.thread), caller.name ? caller.name : "", caller.line,
                  static_cast<int>(owner.time), static_cast<int>(owner.process),
                  static_cast<int>(owner.thread), owner.name, owner.line);
        }
    }
    guard.owner = caller;
    return busy ? 0 : 1;
}

// Undoes one successful enter and must run on the thread that made it. The owner record is left as
// it is.
i16 pd_dbg_leave() NO_THREAD_SAFETY_ANALYSIS {
    Guard().section.unlock();
    return 1;
}

// The six init and uninit services have nothing to set up or release: each clears the error code
// and returns what the setter returns.
i16 pv_init_sys() { return pv_set_error_code(0); }
i16 pv_init_mem() { return pv_set_error_code(0); }
i16 pv_init_util() { return pv_set_error_code(0); }
i16 pv_uninit_util() { return pv_set_error_code(0); }
i16 pv_uninit_mem() { return pv_set_error_code(0); }
i16 pv_uninit_sys() { return pv_set_error_code(0); }

void* pv_malloc(u32 size, i16 heap) {
    pv_set_error_code(0);
    std::size_t rounded = 0;
    if (!RoundSize(size, heap, &rounded)) return nullptr;
    void* block = std::malloc(rounded);
    if (block == nullptr) pv_set_error_code(C31_MEMALLOC_FAILED);
    return block;
}

// Rounds the size of one element, not the total: 10 elements of 10 bytes on heap 0 take 10 * 64 =
// 640 bytes.
void* pv_calloc(u32 count, u32 size, i16 heap) {
    pv_set_error_code(0);
    std::size_t rounded = 0;
    if (!RoundSize(size, heap, &rounded)) return nullptr;
    void* block = std::calloc(count, rounded);
    if (block == nullptr) pv_set_error_code(C31_MEMCALLOC_FAILED);
    return block;
}

// On a bad heap or a failed allocation the old block stays valid and still belongs to the caller,
// so the result should not overwrite the only pointer to it.
void* pv_realloc(void* block, u32 size, i16 heap) {
    pv_set_error_code(0);
    std::size_t rounded = 0;
    if (!RoundSize(size, heap, &rounded)) return nullptr;
    void* moved = std::realloc(block, rounded);
    if (moved == nullptr) pv_set_error_code(C31_MEMREALLOC_FAILED);
    return moved;
}

// The heap id is checked for range only; both ids use the same allocator. With a bad id the block
// is not freed. A null block is accepted.
i16 pv_free(void* block, i16 heap) {
    pv_set_error_code(0);
    if (heap != 0 && heap != 1) {
        pv_set_error_code(C31_INVALID_HEAP);
        return 0;
    }
    std::free(block);
    return 1;
}

// Gives local time; any output pointer may be null, and none is written on failure.
i16 pv_sys_get_time_stamp(u16* year, u8* month, u8* day, u8* hour, u8* minute, u8* second,
                          u16* millisecond) {
    pv_set_error_code(0);
    const std::time_t now =
        static_cast<std::time_t>(orva::sys::CurrentClock().WallMicros() / 1'000'000);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        pv_set_error_code(C30_CANT_READ_TIME);
        return 0;
    }
    // The tm structure counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    if (year) *year = static_cast<u16>(local.tm_year + 1900);
    if (month) *month = static_cast<u8>(local.tm_mon + 1);
    if (day) *day = static_cast<u8>(local.tm_mday);
    if (hour) *hour = static_cast<u8>(local.tm_hour);
    if (minute) *minute = static_cast<u8>(local.tm_min);
    if (second) *second = static_cast<u8>(local.tm_sec);
    // The clock value was divided down to whole seconds, so the fraction is reported as 0.
    if (millisecond) *millisecond = 0;
    return 1;
}
