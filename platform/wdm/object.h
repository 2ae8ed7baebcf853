// Objects with reference counts, object types and handles. A handle is a
// 32-bit token of one process's handle table: user handles are resolved in
// the calling thread's simulated process, kernel handles (the system
// process's) only from kernel mode. A handle of another process, of the wrong
// type or already closed never resolves.
#pragma once

#include <atomic>
#include <string>
#include <vector>
#include "platform/wdm/where.h"

#include "platform/wdm/ntstatus.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

struct OBJECT_TYPE {
    const char* Name;
};
using POBJECT_TYPE = OBJECT_TYPE*;

// Used as *ExEventObjectType and so on.
extern POBJECT_TYPE* ExEventObjectType;
extern POBJECT_TYPE* PsThreadType;
extern POBJECT_TYPE* IoFileObjectType;
extern POBJECT_TYPE* IoDeviceObjectType;

// Resolves handle to its object with one reference taken: STATUS_INVALID_HANDLE
// for an unknown, closed or foreign handle, STATUS_OBJECT_TYPE_MISMATCH for
// another type than type (when given), STATUS_ACCESS_DENIED for a user-mode
// look-up asking for access the handle was not opened with.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                   KPROCESSOR_MODE mode, PVOID* object, PVOID handleInformation,
                                   Where where = Where::Here());
void ObReferenceObject(PVOID object, Where where = Where::Here());
void ObDereferenceObject(PVOID object, Where where = Where::Here());
#define ObfDereferenceObject ObDereferenceObject

// Closes a kernel handle (of the system process).
NTSTATUS ZwClose(HANDLE handle);

// Handles of the system process carry this bit.
inline constexpr HANDLE kKernelHandleBit = 0x80000000u;
// Every handle of a process's table carries this bit.
inline constexpr HANDLE kProcessHandleBit = 0x40000000u;

// --- inside the stand-in -----------------------------------------------------

// The common part of every object: its type, its body (what drivers point
// at) and its reference count. The creator holds the first reference; the
// object is destroyed when the last one goes.
class Object {
public:
    Object(POBJECT_TYPE type, void* body, std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Reference() { refs_.fetch_add(1); }
    // Takes a reference unless the object is already on its way out.
    bool TryReference() {
        long n = refs_.load();
        while (n > 0) {
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        }
        return false;
    }
    void Dereference();
    long References() const { return refs_.load(); }

    POBJECT_TYPE Type() const { return type_; }
    void* Body() const { return body_; }
    const std::string& Name() const { return name_; }

    // The object whose body is body, or null.
    static Object* FromBody(const void* body);

protected:
    // Called when the last reference goes; destroys the object by default.
    virtual void LastReferenceGone() { delete this; }

private:
    POBJECT_TYPE type_;
    void* body_;
    std::string name_;
    std::atomic<long> refs_{1};
};

// One line per live object (type, name, references), for the teardown report.
std::vector<std::string> LiveObjects();

}  // namespace orva::wdm
