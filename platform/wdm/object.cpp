/*
 * Resolves reference-counted objects by two routes: by the address of their body, through one
 * mutex-guarded registry, and by handle, through a process's table. Constructing an Object enters
 * it in the registry and destroying it takes it out, so an address resolves only while its object
 * is registered. Handle look-ups check the caller's mode, then the type, then the access, before
 * passing on the reference they took, which the caller must later drop.
 */
#include "platform/wdm/object.h"

#include <map>

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/bugcheck.h"
#include "platform/wdm/process.h"

namespace orva::wdm {
namespace {

OBJECT_TYPE kEventType{"Event"};
OBJECT_TYPE kThreadType{"Thread"};
OBJECT_TYPE kFileType{"File"};
OBJECT_TYPE kDeviceType{"Device"};
POBJECT_TYPE gEventType = &kEventType;
POBJECT_TYPE gThreadType = &kThreadType;
POBJECT_TYPE gFileType = &kFileType;
POBJECT_TYPE gDeviceType = &kDeviceType;

class Registry {
public:
    void Add(const void* body, Object* object) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        objects_[body] = object;
    }
    void Remove(const void* body) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        objects_.erase(body);
    }
    // The pointer comes without a reference, so it stays valid only while someone else holds one.
    Object* Find(const void* body) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        auto it = objects_.find(body);
        return it == objects_.end() ? nullptr : it->second;
    }
    std::vector<std::string> Live() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        std::vector<std::string> out;
        for (const auto& [body, object] : objects_) {
            out.push_back(std::string(object->Type()->Name) + " object" +
                          (object->Name().empty() ? "" : " \"" + object->Name() + "\"") + " with " +
                          std::to_string(object->References()) + " reference(s)");
        }
        return out;
    }

private:
    sys::CheckedMutex mutex_;
    std::map<const void*, Object*> objects_ GUARDED_BY(mutex_);
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

POBJECT_TYPE* ExEventObjectType = &gEventType;
POBJECT_TYPE* PsThreadType = &gThreadType;
POBJECT_TYPE* IoFileObjectType = &gFileType;
POBJECT_TYPE* IoDeviceObjectType = &gDeviceType;

Object::Object(POBJECT_TYPE type, void* body, std::string name)
    : type_(type), body_(body), name_(std::move(name)) {
    TheRegistry().Add(body_, this);
}

// The entry goes while type_ and name_ still exist, because Live reads both through the stored
// pointer under the same mutex.
Object::~Object() { TheRegistry().Remove(body_); }

// fetch_sub returns the count before the subtraction, so just one of several racing callers sees 1
// and ends the object.
void Object::Dereference() {
    if (refs_.fetch_sub(1) == 1) LastReferenceGone();
}

Object* Object::FromBody(const void* body) { return TheRegistry().Find(body); }

std::vector<std::string> LiveObjects() { return TheRegistry().Live(); }

Object* ReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                KPROCESSOR_MODE mode, NTSTATUS* status) {
    *status = STATUS_INVALID_HANDLE;
    const bool kernelHandle = (handle & kKernelHandleBit) != 0;
    // A user-mode caller gets STATUS_INVALID_HANDLE for a kernel handle, as if it did not exist.
    if (kernelHandle && mode != KernelMode) return nullptr;
    Process& process = kernelHandle ? SystemProcess() : CurrentProcess();
    ACCESS_MASK granted = 0;
    Object* found = process.ReferenceHandle(handle, &granted);
    if (found == nullptr) return nullptr;
    if (type != nullptr && found->Type() != type) {
        found->Dereference();
        *status = STATUS_OBJECT_TYPE_MISMATCH;
        return nullptr;
    }
    // Bits asked for but not granted refuse the look-up: access 0x3 with 0x1 granted leaves 0x2. A
    // missing SYNCHRONIZE is ignored, and kernel mode skips the check.
    if (mode == UserMode && (access & ~granted & ~SYNCHRONIZE) != 0) {
        found->Dereference();
        *status = STATUS_ACCESS_DENIED;
        return nullptr;
    }
    *status = STATUS_SUCCESS;
    return found;
}

// On success the reference passes to the caller, who drops it with ObDereferenceObject; on failure
// *object is null. The handleInformation argument is ignored.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                   KPROCESSOR_MODE mode, PVOID* object, PVOID /*handleInformation*/,
                                   Where /*where*/) {
    NTSTATUS status;
    Object* found = ReferenceObjectByHandle(handle, access, type, mode, &status);
    *object = found != nullptr ? found->Body() : nullptr;
    return status;
}

void ObReferenceObject(PVOID object, Where where) {
    Object* found = Object::FromBody(object);
    if (found == nullptr) {
        Bugcheck(Check::ObjectReferenceMisuse, "reference of memory that is no object", where);
        return;
    }
    found->Reference();
}

void ObDereferenceObject(PVOID object, Where where) {
    Object* found = Object::FromBody(object);
    if (found == nullptr) {
        Bugcheck(Check::ObjectReferenceMisuse,
                 "dereference of memory that is no object (or an object already gone)", where);
        return;
    }
    found->Dereference();
}

// A handle without the kernel bit is closed in the calling thread's process. Only the handle's own
// reference is dropped, so the object lives on while others hold one.
NTSTATUS ZwClose(HANDLE handle) {
    Process& process = (handle & kKernelHandleBit) != 0 ? SystemProcess() : CurrentProcess();
    Object* object = process.RemoveHandle(handle);
    if (object == nullptr) return STATUS_INVALID_HANDLE;
    object->Dereference();
    return STATUS_SUCCESS;
}

}  // namespace orva::wdm
