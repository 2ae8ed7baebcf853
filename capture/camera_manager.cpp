/*
 * Keeps the shared registry of sessions and image documents, hands out their ids and tells
 * observers when the current buffer or camera changes. Methods hold the lock just long enough to
 * read or change the members; notifying observers and closing objects happens after it is
 * released, since those calls may come back into the manager. Closing a session takes it out of
 * the map first, so the session's own call to RemoveSession finds nothing left to do.
 */
#include "capture/camera_manager.h"

#include <algorithm>

#include "capture/camera_session.h"
#include "capture/display/image_doc.h"
#include "childdriver/orva_api.h"

namespace orva::capture {

std::atomic<CCameraManager*> CCameraManager::instance_{nullptr};

// When loading fails, the throw leaves the object unconstructed, so the destructor does not run
// and no release is sent for a driver that was not loaded.
CCameraManager::CCameraManager() {
    const Orva_Err err = Orva_LoadDriver();
    if (err != cverrSuccess) throw err;
}

// The pending document is closed while the driver is still loaded.
CCameraManager::~CCameraManager() {
    DropPendingSnapshot();
    Orva_ReleaseDriver();
}

std::uint32_t CCameraManager::CreatePendingSnapshot() {
    {
        sys::CheckedLock hold(lock_);
        if (pendingSnapshot_) return 0;
    }
    // The document registers itself, which takes the lock.
    std::shared_ptr<CImageDoc> doc = CImageDoc::Create();
    sys::CheckedLock hold(lock_);
    pendingSnapshot_ = doc;
    return doc->Id();
}

void CCameraManager::DropPendingSnapshot() {
    std::shared_ptr<CImageDoc> doc;
    {
        sys::CheckedLock hold(lock_);
        // Moving the pointer out empties the member under the lock, so a second caller finds
        // nothing to close, and Close itself runs unlocked.
        doc = std::move(pendingSnapshot_);
    }
    if (doc) doc->Close();
}

std::shared_ptr<CImageDoc> CCameraManager::PendingSnapshot() const {
    sys::CheckedLock hold(lock_);
    return pendingSnapshot_;
}

std::uint32_t CCameraManager::RegisterBuffer(std::shared_ptr<CImageDoc> buffer) {
    sys::CheckedLock hold(lock_);
    const std::uint32_t id = nextBuffer_++;
    buffers_.emplace(id, std::move(buffer));
    return id;
}

std::uint32_t CCameraManager::RegisterSession(std::shared_ptr<CCameraSession> session) {
    sys::CheckedLock hold(lock_);
    const std::uint32_t id = nextSession_++;
    sessions_.emplace(id, std::move(session));
    return id;
}

void CCameraManager::RemoveBuffer(std::uint32_t id) {
    bool current = false;
    {
        sys::CheckedLock hold(lock_);
        // An unknown or already removed id ends here, so observers are not told twice about the
        // same removal.
        if (buffers_.erase(id) == 0) return;
        current = id == currentBuffer_;
    }
    // SetState takes the lock itself, so the comparison is made inside the block and the call
    // follows after it.
    if (current) SetState(0);
}

// Finding and erasing happen under one lock, so of two threads that close the same id one gets the
// session and the other gets null.
std::shared_ptr<CCameraSession> CCameraManager::TakeSession(std::uint32_t id) {
    std::shared_ptr<CCameraSession> session;
    bool current = false;
    {
        sys::CheckedLock hold(lock_);
        const auto found = sessions_.find(id);
        if (found == sessions_.end()) return nullptr;
        session = std::move(found->second);
        sessions_.erase(found);
        current = id == currentSession_;
    }
    // The current session id stays as it was; only the current buffer goes.
    if (current) SetState(0);
    return session;
}

// The returned pointer is dropped here, after the lock is released; if it was the last share, the
// session's destructor runs unlocked.
void CCameraManager::RemoveSession(std::uint32_t id) { TakeSession(id); }

std::shared_ptr<CCameraSession> CCameraManager::FindSession(std::uint32_t id) const {
    sys::CheckedLock hold(lock_);
    const auto found = sessions_.find(id);
    return found != sessions_.end() ? found->second : nullptr;
}

std::shared_ptr<CImageDoc> CCameraManager::FindBuffer(std::uint32_t id) const {
    sys::CheckedLock hold(lock_);
    const auto found = buffers_.find(id);
    return found != buffers_.end() ? found->second : nullptr;
}

void CCameraManager::CloseSession(std::uint32_t id) {
    if (const auto session = TakeSession(id)) session->Close();
}

// Each round looks up the first id afresh instead of keeping an iterator, because closing changes
// the map. The loop ends because each CloseSession takes its id out.
void CCameraManager::CloseAll() {
    for (;;) {
        std::uint32_t first = 0;
        {
            sys::CheckedLock hold(lock_);
            if (sessions_.empty()) return;
            first = sessions_.begin()->first;
        }
        CloseSession(first);
    }
}

// Returns a copy, so an observer may add or remove observers during a notification without
// disturbing the loop that calls it.
std::vector<CManagerObserver*> CCameraManager::Observers() const {
    sys::CheckedLock hold(lock_);
    return observers_;
}

void CCameraManager::SetState(std::uint32_t bufferId) {
    {
        sys::CheckedLock hold(lock_);
        currentBuffer_ = bufferId;
    }
    for (CManagerObserver* observer : Observers()) observer->OnStateChanged();
}

void CCameraManager::SetCurrentCamera(std::uint32_t sessionId) {
    {
        sys::CheckedLock hold(lock_);
        currentSession_ = sessionId;
    }
    for (CManagerObserver* observer : Observers()) observer->OnCurrentCameraChanged();
}

void CCameraManager::AddObserver(CManagerObserver* observer) {
    sys::CheckedLock hold(lock_);
    observers_.push_back(observer);
}

void CCameraManager::RemoveObserver(CManagerObserver* observer) {
    sys::CheckedLock hold(lock_);
    // Removes every entry of this observer; AddObserver does not look for duplicates, so one added
    // twice is called twice until then.
    std::erase(observers_, observer);
}

std::uint32_t CCameraManager::CurrentBufferId() const {
    sys::CheckedLock hold(lock_);
    return currentBuffer_;
}

std::uint32_t CCameraManager::CurrentSessionId() const {
    sys::CheckedLock hold(lock_);
    return currentSession_;
}

CCameraManager* CCameraManager::Instance() { return instance_.load(); }

void CCameraManager::SetInstance(CCameraManager* manager) { instance_.store(manager); }

}  // namespace orva::capture
