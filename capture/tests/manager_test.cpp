// The camera manager: driver load and release, ids, observers, and sessions
// that stay usable for their finders while another thread closes them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/tests/session_fixture.h"

namespace orva::capture::testing {
namespace {

// Checks what the camera manager promises about lifetime and identity: one driver load at a time,
// separate running ids for buffers and sessions, and observers told of each change. Closing takes
// a session out of the manager's lookup and marks it closed, but the object lives on as long as a
// finder holds its shared pointer. The last test relies on that by closing a session while a
// worker thread is calling it. The counters here are atomic, so they can be raised from another
// thread.
class CountingObserver : public CManagerObserver {
public:
    void OnStateChanged() override { ++stateChanges; }
    void OnCurrentCameraChanged() override { ++cameraChanges; }
    std::atomic<int> stateChanges{0};
    std::atomic<int> cameraChanges{0};
};

// An image document stands for itself by address only here.
std::shared_ptr<CImageDoc> SomeDocument(const std::shared_ptr<int>& owner) {
    // Shares ownership with the int but points to it as a CImageDoc. The pointer may be compared
    // and stored but never dereferenced, as there is no document behind it.
    return std::shared_ptr<CImageDoc>(owner, reinterpret_cast<CImageDoc*>(owner.get()));
}

TEST_F(SessionTest, ManagerLoadsTheDriverOnce) {
    UseCameras({"model = 13"});
    try {
        // The fixture's manager already holds the driver, so the constructor is expected to throw
        // and the failure line is not reached.
        RecordingManager second;
        ADD_FAILURE() << "a second manager loaded the driver again";
    } catch (Orva_Err err) {
        EXPECT_EQ(err, cverrTooManyLoadDriverCalls);
    }
    // The first manager still has the driver.
    EXPECT_NE(OpenCamera(), nullptr);
}

TEST_F(SessionTest, ManagerIdsStartAtOneAndAreNeverReused) {
    UseCameras({"model = 13"});
    auto owner = std::make_shared<int>(0);
    EXPECT_EQ(manager_->RegisterBuffer(SomeDocument(owner)), 1u);
    // The same document registered again gets a new id, as ids belong to registrations and not to
    // documents.
    EXPECT_EQ(manager_->RegisterBuffer(SomeDocument(owner)), 2u);
    manager_->RemoveBuffer(2);
    EXPECT_EQ(manager_->FindBuffer(2), nullptr);
    EXPECT_NE(manager_->FindBuffer(1), nullptr);
    // Id 2 was freed just above, yet the next one is 3.
    EXPECT_EQ(manager_->RegisterBuffer(SomeDocument(owner)), 3u);

    auto first = OpenCamera();
    // Sessions are numbered apart from buffers: the first is 1 although three buffers were
    // registered before it.
    EXPECT_EQ(first->SessionId(), 1u);
    EXPECT_EQ(manager_->FindSession(1), first);
    CloseCamera(first);
    auto second = OpenCamera();
    EXPECT_EQ(second->SessionId(), 2u);
    EXPECT_EQ(manager_->FindSession(1), nullptr);
}

TEST_F(SessionTest, ClosingTheCurrentSessionTellsEveryObserver) {
    UseCameras({"model = 13"});
    CountingObserver a, b;
    manager_->AddObserver(&a);
    manager_->AddObserver(&b);
    // An observer added twice is told twice, hence 2 camera changes for b against 1 for a.
    manager_->AddObserver(&b);
    auto session = OpenCamera();
    const std::uint32_t id = session->SessionId();
    manager_->SetCurrentCamera(id);
    EXPECT_EQ(a.cameraChanges, 1);
    EXPECT_EQ(b.cameraChanges, 2);
    // SetState takes the number as it is; no buffer 5 was registered.
    manager_->SetState(5);
    EXPECT_EQ(manager_->CurrentBufferId(), 5u);
    const int before = a.stateChanges;

    manager_->CloseSession(id);
    EXPECT_EQ(a.stateChanges, before + 1);
    EXPECT_EQ(manager_->CurrentBufferId(), 0u);
    // Closing resets the current buffer id to 0 but leaves the current session id, which now names
    // a session that can no longer be found.
    EXPECT_EQ(manager_->CurrentSessionId(), id);
    EXPECT_EQ(manager_->FindSession(id), nullptr);
    EXPECT_TRUE(session->IsClosed());

    manager_->RemoveObserver(&b);  // every entry of it
    manager_->SetState(0);
    EXPECT_EQ(a.stateChanges, before + 2);
    const int bCount = b.stateChanges;
    manager_->SetState(0);
    EXPECT_EQ(b.stateChanges, bCount);
    manager_->RemoveObserver(&a);
}

TEST_F(SessionTest, CloseAllClosesEverySession) {
    UseCameras({"model = 13", "preset = SabrelB"});
    auto a = OpenCamera(0);
    auto b = OpenCamera(1);
    manager_->CloseAll();
    EXPECT_TRUE(a->IsClosed());
    EXPECT_TRUE(b->IsClosed());
    // a and b still hold their sessions, so the ids can be read after the manager has let go of
    // them.
    EXPECT_EQ(manager_->FindSession(a->SessionId()), nullptr);
    EXPECT_EQ(manager_->FindSession(b->SessionId()), nullptr);
    // Both sections were saved.
    EXPECT_NE(Setting(SectionOf(*a), "exptrack"), "<none>");
    EXPECT_NE(Setting(SectionOf(*b), "exptrack"), "<none>");
}

// A document worker finds the session while the GUI thread closes it: the
// found session stays a valid object, and its calls report the closed camera.
TEST_F(SessionTest, AFoundSessionStaysUsableWhileAnotherThreadClosesIt) {
    UseCameras({"model = 13"});
    for (int round = 0; round < 3; ++round) {
        auto opened = OpenCamera();
        const std::uint32_t id = opened->SessionId();
        opened.reset();  // only the manager holds it now
        std::atomic<bool> found{false};
        std::atomic<int> calls{0};
        std::thread worker([&] {
            auto session = manager_->FindSession(id);
            ASSERT_NE(session, nullptr);
            // Set only once the worker owns a reference, so the close below cannot come before the
            // lookup.
            found = true;
            FrameHeader header;
            for (int i = 0; i < 50; ++i) {
                // The result is not checked, since the close may fall before, between or after
                // these calls.
                session->FillFrameHeader(&header);
                // Reset on each pass, so the 13 expected below must come from this very call,
                // whether the camera is still open or not.
                std::uint32_t value = 0;
                session->GetInfo(cvinfCameraType, &value);
                EXPECT_EQ(value, 13u);
                ++calls;
            }
        });
        while (!found) std::this_thread::yield();
        manager_->CloseSession(id);
        worker.join();
        EXPECT_EQ(calls, 50);
        EXPECT_EQ(manager_->FindSession(id), nullptr);
    }
}

}  // namespace
}  // namespace orva::capture::testing
