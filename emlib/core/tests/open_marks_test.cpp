// The open marks shared between processes: a camera a running process holds
// shows as open at the next start; once that process has ended it is free.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "emlib/core/tests/core_host.h"

namespace orva::emlib::testing {
namespace {

const auto& kSpace = TestNamespace();

// A child process that opens camera 0 of its own simulated system, says so
// on a pipe and ends when told to.
class ChildHoldingCamera {
public:
    ChildHoldingCamera() {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            char result = 0;
            {
                CoreHost host;
                char name[] = "CvEMFWCam00";
                i16 h = -1;
                result = pl_kelbo_init() == 1 && pl_cam_open(name, &h, 0) == 1 ? 1 : 2;
                (void)!::write(toParent_[1], &result, 1);
                char go = 0;
                (void)!::read(toChild_[0], &go, 1);
                // Ends holding the camera: its mark stays written.
                ::_exit(0);
            }
        }
        char result = 0;
        opened = ::read(toParent_[0], &result, 1) == 1 && result == 1;
    }
    void End() {
        if (pid_ <= 0) return;
        char go = 1;
        (void)!::write(toChild_[1], &go, 1);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    ~ChildHoldingCamera() { End(); }

    bool opened = false;

private:
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST(EmOpenMarks, ACameraHeldByAnotherProcessIsOpenUntilItEnds) {
    ChildHoldingCamera child;
    ASSERT_TRUE(child.opened);
    CoreHost host;
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[] = "CvEMFWCam00";
    i16 h = -1;
    EXPECT_EQ(pl_cam_open(name, &h, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_CAM_ALREADY_OPEN);
    EXPECT_EQ(pl_kelbo_uninit(), 0);  // its device is not ours to close
    child.End();
    ASSERT_EQ(pl_kelbo_init(), 1);
    EXPECT_EQ(pl_cam_open(name, &h, 0), 1) << pl_error_code();
}

}  // namespace
}  // namespace orva::emlib::testing
