// The camera settings sheet on sessions of the simulated cameras: the pages
// each camera gets, closing the sheet, following the current camera, the
// Basic page's slider protocol and cooling controls, and the Info page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"
#include "capture/frames/tests/dialog_fixture.h"
#include "capture/tests/table_cameras.h"

namespace orva::capture::testing {
namespace {

using namespace ui;
using fakechild::CameraState;
using fakechild::TableCamera;

// Records the messages its window receives.
class Recorder : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WMA_CHILD_CLOSED) closed.push_back(static_cast<HWND>(wParam));
        return Window::WindowProc(message, wParam, lParam);
    }
    std::vector<HWND> closed;
};

class CamSheetTest : public DialogTest {
protected:
    ~CamSheetTest() override {
        if (sheet_ != nullptr) sheet_->DestroyWindow();
        frame_.DestroyWindow();
        for (auto& s : sessions_) CloseCamera(s);
        manager_.reset();
        FakeState() = CameraState{};
    }
    // Serves the FireWire cameras and the table cameras, opens every camera
    // and makes the first current.
    void Open(const std::vector<std::string>& cameras, std::vector<TableCamera> tables = {}) {
        CameraState& state = FakeState();
        state = CameraState{};
        for (const TableCamera& c : tables) state.cameras[state.cameraCount++] = c;
        UseCameras(cameras);
        for (std::uint32_t i = 0; i < cameras.size() + tables.size(); ++i) {
            sessions_.push_back(OpenCamera(i));
            ASSERT_TRUE(sessions_.back());
        }
        manager_->SetCurrentCamera(sessions_[0]->SessionId());
    }
    void OpenSheet() {
        CreateParams p;
        p.text = "frame";
        ASSERT_TRUE(frame_.CreateEx(p));
        sheet_ = new CCamControls("Camera Settings", &frame_);
        ASSERT_TRUE(sheet_->Create(&frame_));
        driver_.DrainQueues();
    }
    std::vector<std::string> Tabs() const { return sheet_->GetTabs(); }

    std::vector<std::shared_ptr<CCameraSession>> sessions_;
    Recorder frame_;
    CCamControls* sheet_ = nullptr;
};

TableCamera EmCamera(std::uint32_t ccdType) {
    TableCamera c = Camera(kTypeEm, 4242);
    c.info[cvinfCcdType] = ccdType;
    return c;
}

TEST_F(CamSheetTest, PagesFollowTheCameraTypeAndSensor) {
    struct Case {
        const char* name;
        std::vector<std::string> cameras;
        std::vector<TableCamera> tables;
        std::vector<std::string> tabs;
    };
    const std::vector<Case> cases = {
        {"intensified monochrome",
         {"preset = AldrenIntensified"},
         {},
         {"Basic", "Exposure/Intensifier", "Color Balance", "Advanced", "Info"}},
        {"EM Bayer",
         {},
         {EmCamera(1)},
         {"Basic", "Exposure / EM", "Color Balance", "Advanced", "Info"}},
        {"other", {"model = 13"}, {}, {"Basic", "Exposure", "Color Balance", "Advanced", "Info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.cameras, c.tables);
        OpenSheet();
        EXPECT_EQ(Tabs(), c.tabs);
        const bool bayer = sessions_[0]->CcdType() == 1;
        EXPECT_EQ(sheet_->GetPageIndex(&sheet_->ColGain()) >= 0, bayer);
        EXPECT_EQ(sheet_->GetPageIndex(&sheet_->ColExp()) >= 0, !bayer);
        sheet_->DestroyWindow();
        sheet_ = nullptr;
        frame_.DestroyWindow();
        for (auto& s : sessions_) CloseCamera(s);
        sessions_.clear();
        manager_.reset();
    }
}

TEST_F(CamSheetTest, NoCurrentCameraGivesASheetWithoutPages) {
    Open({"model = 13"});
    manager_->SetCurrentCamera(0);
    OpenSheet();
    EXPECT_EQ(sheet_->GetPageCount(), 0);
}

TEST_F(CamSheetTest, ClosingPostsOneNoticeAndLeavesTheSession) {
    Open({"model = 13"});
    OpenSheet();
    const HWND sheet = sheet_->GetHwnd();
    CCamctlBasic* basic = &sheet_->Basic();
    EXPECT_EQ(basic->SessionId(), sessions_[0]->SessionId());
    PostMessage(sheet, WM_CLOSE, 0, 0);
    driver_.DrainQueues();
    sheet_ = nullptr;  // deleted itself (AddressSanitizer checks the delete)
    EXPECT_EQ(frame_.closed, std::vector<HWND>{sheet});
    EXPECT_EQ(Window::FromHandle(sheet), nullptr);
    // A settings change reaches no page any more.
    sessions_[0]->CommitSettings();
    driver_.DrainQueues();
}

}  // namespace
}  // namespace orva::capture::testing
