// The camera manager: the one object through which every part of the capture
// library finds the session of the current camera and the image documents of
// its windows. It loads the Orva driver when it is created and releases it
// when it is destroyed.
//
// Sessions and documents are shared-owned: a finder keeps what it found
// usable even while another thread closes it (a camera search started from a
// plug-in export, an error close). The maps and the observer list are guarded
// by one lock; observers are called without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

class CCameraSession;
class CImageDoc;

class CManagerObserver {
public:
    virtual ~CManagerObserver() = default;
    // The current buffer changed.
    virtual void OnStateChanged() = 0;
    virtual void OnCurrentCameraChanged() = 0;
};

class CCameraManager {
public:
    // Loads the Orva driver; a failure is thrown as its Orva_Err value.
    CCameraManager();
    // Releases the driver. The owner closes the sessions before (CloseAll).
    virtual ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // Wakes the host that waits on the library (the GUI thread object).
    virtual void SignalHost() = 0;
    // Hands a camera error {session id, kind, code} to the GUI thread.
    virtual void PostCameraError(std::uint32_t sessionId, std::uint32_t kind,
                                 std::uint32_t code) = 0;

    // Store an object under the next id (from 1, never reused) and return it.
    std::uint32_t RegisterBuffer(std::shared_ptr<CImageDoc> buffer) EXCLUDES(lock_);
    std::uint32_t RegisterSession(std::shared_ptr<CCameraSession> session) EXCLUDES(lock_);
    // Take the id out of its map; when it is the current buffer (for a
    // session: when it is the current session), the current buffer becomes 0.
    void RemoveBuffer(std::uint32_t id) EXCLUDES(lock_);
    void RemoveSession(std::uint32_t id) EXCLUDES(lock_);
    std::shared_ptr<CCameraSession> FindSession(std::uint32_t id) const EXCLUDES(lock_);
    std::shared_ptr<CImageDoc> FindBuffer(std::uint32_t id) const EXCLUDES(lock_);

    // Takes the session out of the map first, then closes it.
    void CloseSession(std::uint32_t id) EXCLUDES(lock_);
    // Closes every session, first to last.
    void CloseAll() EXCLUDES(lock_);

    // Stores the current buffer id and tells every observer (OnStateChanged).
    void SetState(std::uint32_t bufferId) EXCLUDES(lock_);
    // Stores the current session id and tells every observer.
    void SetCurrentCamera(std::uint32_t sessionId) EXCLUDES(lock_);
    void AddObserver(CManagerObserver* observer) EXCLUDES(lock_);
    void RemoveObserver(CManagerObserver* observer) EXCLUDES(lock_);

    // Creates the image document of the next plug-in snapshot and returns its
    // id; 0 when one exists already.
    std::uint32_t CreatePendingSnapshot() EXCLUDES(lock_);
    // Closes the pending snapshot document (if any) and forgets it.
    void DropPendingSnapshot() EXCLUDES(lock_);
    std::shared_ptr<CImageDoc> PendingSnapshot() const EXCLUDES(lock_);

    std::uint32_t CurrentBufferId() const EXCLUDES(lock_);
    std::uint32_t CurrentSessionId() const EXCLUDES(lock_);

    // The process-wide manager, set by its owner while it exists (null else).
    static CCameraManager* Instance();
    static void SetInstance(CCameraManager* manager);

private:
    std::shared_ptr<CCameraSession> TakeSession(std::uint32_t id) EXCLUDES(lock_);
    std::vector<CManagerObserver*> Observers() const EXCLUDES(lock_);

    mutable sys::CheckedMutex lock_;
    std::uint32_t currentBuffer_ GUARDED_BY(lock_) = 0;
    std::uint32_t currentSession_ GUARDED_BY(lock_) = 0;
    std::uint32_t nextBuffer_ GUARDED_BY(lock_) = 1;
    std::uint32_t nextSession_ GUARDED_BY(lock_) = 1;
    std::map<std::uint32_t, std::shared_ptr<CImageDoc>> buffers_ GUARDED_BY(lock_);
    std::map<std::uint32_t, std::shared_ptr<CCameraSession>> sessions_ GUARDED_BY(lock_);
    std::vector<CManagerObserver*> observers_ GUARDED_BY(lock_);
    std::shared_ptr<CImageDoc> pendingSnapshot_ GUARDED_BY(lock_);

    static std::atomic<CCameraManager*> instance_;
};

}  // namespace orva::capture
