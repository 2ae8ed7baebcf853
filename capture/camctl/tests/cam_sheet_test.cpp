// The camera settings sheet on sessions of the simulated cameras: the pages
// each camera gets, closing the sheet, following the current camera, the
// Basic page's slider protocol and cooling controls, and the Info page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"
#include "capture/camctl/reg_cooling_dlg.h"
#include "capture/display/image_doc.h"
#include "capture/frames/tests/dialog_fixture.h"
#include "capture/tests/table_cameras.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture::testing {
namespace {

using namespace ui;
using fakechild::CameraState;
using fakechild::TableCamera;

// Records the messages its window receives.
class Recorder : public Window {
public:
    // Each message still goes on to Window, so the frame behaves as an ordinary window. Every
    // close notice is kept, duplicates included, so comparing `closed` with a one-element vector
    // also proves that no second notice came.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WMA_CHILD_CLOSED) closed.push_back(static_cast<HWND>(wParam));
        return Window::WindowProc(message, wParam, lParam);
    }
    std::vector<HWND> closed;
};

// Fixture that owns the cameras, the frame and the sheet. The sheet is a raw pointer because its
// object deletes itself when its window is destroyed; a test that closes it must set `sheet_` to
// null, or the destructor uses a dead object.
class CamSheetTest : public DialogTest {
protected:
    // The order goes from user to used: the sheet, whose pages are bound to sessions, then its
    // parent frame, then the sessions, then the manager. The simulated state is shared by all
    // tests, so it is cleared last for the next one.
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
        // The whole state is replaced first, so no camera or forced failure of an earlier round
        // remains. The table cameras are then appended from index 0 on, before any camera is
        // opened.
        CameraState& state = FakeState();
        state = CameraState{};
        for (const TableCamera& c : tables) state.cameras[state.cameraCount++] = c;
        UseCameras(cameras);
        // Camera indexes run from 0 over both lists together, and `sessions_[i]` is the session of
        // camera i. Each caller in these tests fills just one of the lists, so no test depends on
        // how the two kinds are ordered among each other.
        for (std::uint32_t i = 0; i < cameras.size() + tables.size(); ++i) {
            sessions_.push_back(OpenCamera(i));
            ASSERT_TRUE(sessions_.back());
        }
        manager_->SetCurrentCamera(sessions_[0]->SessionId());
    }
    // Needs Open first, since the pages are chosen from the current camera while the sheet is
    // created. Draining the queues lets the posted messages run, so a test starts from a settled
    // sheet.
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

using fakechild::Slot32;
using fakechild::Slot64;
using fakechild::SlotS32;

// Refers to the first table camera's own record, not to a session's copy. Tests read it to see
// what has reached the camera and write it to set how the camera answers; the second camera of a
// two-camera test is not reachable here.
fakechild::TableParam& Param(std::uint32_t slot) { return FakeState().cameras[0].params[slot]; }

// A table camera of type 13 with a cooler and regulated cooling from -30 to 20.
TableCamera CooledCamera() {
    TableCamera c = Camera(13, 5150);
    // Whether an info is supported and what it reads are two separate entries. The lock is
    // supported but reads 0, so a test begins with the temperature not locked and can set it to 1
    // later.
    c.infoSupported[cvinfRegulatedCooling] = 1;
    c.info[cvinfRegulatedCooling] = 1;
    c.infoSupported[cvinfRegulatedCoolingLock] = 1;
    c.info[cvinfRegulatedCoolingLock] = 0;
    Support(c, Slot32(cvprmCoolerActive), 0, 0, 1);
    // Support takes the value, the minimum and the maximum as unsigned words. The minimum -30 is
    // therefore stored as 4294967266 (2^32 - 30), and the tests cast the word back to a signed one
    // before they compare it.
    Support(c, SlotS32(cvprmS32RegulatedCoolingTemp), 0, static_cast<std::uint32_t>(-30), 20);
    return c;
}

// Sensor type 1 is a Bayer sensor and 0 a monochrome one. It decides whether the sheet gets the
// colour-gain page or the colour-exposure page.
TableCamera EmCamera(std::uint32_t ccdType) {
    TableCamera c = Camera(kTypeEm, 4242);
    c.info[cvinfCcdType] = ccdType;
    return c;
}

// Two different pages use the tab text "Color Balance", so the list of tabs alone cannot tell
// which one was added. The test therefore also asks for the index of both pages, which is negative
// for the one left out.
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
        // Each round needs the teardown of the destructor, done by hand. The null pointer keeps
        // the destructor off the deleted sheet, and the cleared list matters because Open appends
        // while the checks read `sessions_[0]`.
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
    // Session id 0 stands for no camera. The camera stays open, so the missing pages come from the
    // lack of a current camera and not from the lack of a session.
    manager_->SetCurrentCamera(0);
    OpenSheet();
    EXPECT_EQ(sheet_->GetPageCount(), 0);
}

// Closing is posted and handled while the queues drain, and the sheet object is gone afterwards.
// The handle is therefore saved beforehand, to compare it with the notice. The commit at the end
// would run into freed pages if one of them were still listening to the session.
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

// Sheet tests on one table camera, with the page of an index active.
class TablePageTest : public CamSheetTest {
protected:
    // The index follows the tab order: 0 Basic, 1 the exposure page, 2 Color Balance, 3 Advanced,
    // 4 Info. Asking for the page that is already active does nothing, so a test that needs a
    // fresh activation must show another page in between.
    HWND Show(int index) {
        if (sheet_->GetActiveIndex() != index) {
            sheet_->SetActivePage(index);
            driver_.DrainQueues();
        }
        return sheet_->GetActivePage()->GetHwnd();
    }
    // One running count for the whole simulation, raised by opening the sheet as well. Tests take
    // it as a starting figure and compare differences, not absolute numbers.
    std::uint32_t Sends() const { return FakeState().sends; }
    // Drags a slider's thumb to pos without releasing it: scroll codes 5, then 8.
    void Drag(HWND page, Trackbar& slider, int pos) {
        // The messages do not move the thumb, so it is placed first; the handler then finds the
        // same position in the control and in the message. The release is a separate
        // TB_THUMBPOSITION, which the tests send themselves when they want the commit.
        slider.SetPos(pos);
        for (const UINT code : {TB_THUMBTRACK, TB_ENDTRACK}) {
            SendMessage(page, WM_HSCROLL, MakeWParam(code, pos),
                        static_cast<LPARAM>(slider.GetHwnd()));
        }
        driver_.DrainQueues();
    }
    // Types a value into a value field of a page through its dialog.
    void EnterField(HWND page, UINT field, const std::string& text) {
        // The entry dialog is modal and runs inside the click below, so its handler has to be
        // registered before. It must also press OK, because the click returns after the dialog has
        // ended.
        host_.OnDialog("", [this, text](HWND h) {
            Window::FromHandle(driver_.Item(h, kValueEntryEdit))->SetWindowText(text);
            PressModalButton(h, IDOK);
        });
        ASSERT_TRUE(driver_.Click(page, field));
        driver_.DrainQueues();
    }
};

TEST_F(TablePageTest, BasicExposureSliderCommitsOnlyWhenReleased) {
    TableCamera c = Camera(13, 5151);
    Open({}, {c});
    OpenSheet();
    const HWND basic = Show(0);
    const std::uint32_t sends = Sends();
    const std::string before = driver_.Text(basic, kBasicExposureValue);
    // The slider works on a logarithmic scale of whole positions, so the value is turned into a
    // position first. The checks do not expect exactly 5000000 back.
    const int pos = CLogSliderCtrl::ValuePosition(5000000);
    Drag(basic, sheet_->Basic().ExposureSlider(), pos);
    EXPECT_NE(driver_.Text(basic, kBasicExposureValue), before);
    EXPECT_EQ(Sends(), sends);
    // The camera keeps its own exposure: the value control shows what it holds.
    Param(Slot64(cvprm64Exposure)).sendKeeps = 1;
    // The kept value differs from the dragged one, about 5000000. A page that showed the slider's
    // own value after the commit, instead of reading the camera's answer back, would fail here.
    Param(Slot64(cvprm64Exposure)).keptValue = 4000000;
    ASSERT_TRUE(driver_.Scroll(basic, kBasicExposureSlider, TB_THUMBPOSITION, pos));
    driver_.DrainQueues();
    EXPECT_EQ(Sends(), sends + 1);
    EXPECT_EQ(sheet_->Basic().ExposureValue().GetValue(), 4000000u);
}

TEST_F(TablePageTest, TypedTemperaturesAreLimitedToTheCoolersRange) {
    Open({}, {CooledCamera()});
    // Taken before the sheet exists, so that the sends caused by opening it are counted.
    const std::uint32_t beforeSheet = Sends();
    OpenSheet();
    const HWND basic = Show(0);
    // The first refresh sends the target once more.
    EXPECT_EQ(Sends(), beforeSheet + 1);
    ASSERT_TRUE(driver_.Click(basic, kBasicCooler));
    driver_.DrainQueues();
    EXPECT_EQ(Param(Slot32(cvprmCoolerActive)).value, 1u);
    struct Case {
        const char* typed;
        std::int32_t applied;
    };
    // 100 is cut to the maximum 20 and -50 is raised to the minimum -30. The long row of nines is
    // far beyond a 32-bit number and must still end at 20, not wrap round to some other value. 7
    // lies in the range and passes unchanged.
    const Case cases[] = {{"100", 20}, {"-50", -30}, {"99999999999999", 20}, {"7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(driver_.SetTextEnter(basic, kBasicTemperature, c.typed));
        driver_.DrainQueues();
        EXPECT_EQ(static_cast<std::int32_t>(Param(SlotS32(cvprmS32RegulatedCoolingTemp)).value),
                  c.applied);
        EXPECT_EQ(driver_.Text(basic, kBasicTemperature), std::to_string(c.applied));
    }
    // Enter in a dialog normally presses its default button. Here it must apply the temperature
    // and leave the sheet open.
    EXPECT_TRUE(IsWindow(sheet_->GetHwnd()));
}

// The lock is polled: changing the camera's info sends no notice, so the indicator changes at the
// next timer message. The test sends that message itself and need not wait for a real timer.
TEST_F(TablePageTest, LockIndicatorFollowsTheCamerasLock) {
    Open({}, {CooledCamera()});
    OpenSheet();
    const HWND basic = Show(0);
    ASSERT_TRUE(driver_.Click(basic, kBasicCooler));
    driver_.DrainQueues();
    CCamctlBasic& page = sheet_->Basic();
    EXPECT_FALSE(page.LockShown());
    // The picture is loaded although the indicator is off, so the hidden state above does not
    // merely come from a missing picture.
    EXPECT_TRUE(page.LockPicture().IsLoaded());
    FakeState().cameras[0].info[cvinfRegulatedCoolingLock] = 1;
    SendMessage(basic, WM_TIMER, 1, 0);
    EXPECT_TRUE(page.LockShown());
    FakeState().cameras[0].info[cvinfRegulatedCoolingLock] = 0;
    SendMessage(basic, WM_TIMER, 1, 0);
    EXPECT_FALSE(page.LockShown());
}

TEST_F(TablePageTest, EmPageGainTableAndPort) {
    TableCamera c = EmCamera(0);
    Support(c, Slot32(cvprmNormalizedGain), 2000000, 1000000, 4000000);
    auto& gain = c.params[Slot32(cvprmNormalizedGain)];
    // With a list of allowed gains the slider runs over list indexes and not over gain values.
    // Three entries give the range 0 to 2, and the starting gain 2000000 is entry 1. The labels
    // show the gain divided by 1000000, hence "1" and "4".
    gain.sparseCount = 3;
    gain.sparse[0] = 1000000;
    gain.sparse[1] = 2000000;
    gain.sparse[2] = 4000000;
    Open({}, {c});
    OpenSheet();
    const HWND em = Show(1);
    EXPECT_EQ(sheet_->GetActivePage(), &sheet_->Zentrip());
    // The normal port disables the EM-gain row.
    EXPECT_FALSE(driver_.Read(em, kExpEmSlider).enabled);
    auto* slider = dynamic_cast<Trackbar*>(Window::FromHandle(driver_.Item(em, kExpGainSlider)));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetRangeMin(), 0);
    EXPECT_EQ(slider->GetRangeMax(), 2);
    EXPECT_EQ(slider->GetPos(), 1);
    EXPECT_EQ(driver_.Text(em, kExpGainMin), "1");
    EXPECT_EQ(driver_.Text(em, kExpGainMax), "4");
    struct Case {
        const char* typed;
        std::uint64_t applied;
    };
    // 3 is not in the list and ends at the entry 2. -1 and 1e30 do not fit an unsigned 32-bit word
    // once multiplied by 1000000, so the gain stays at 2. The last case shows that a good entry
    // still gets through after the refused ones.
    const Case cases[] = {{"3", 2000000}, {"-1", 2000000}, {"1e30", 2000000}, {"4", 4000000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        EnterField(em, kExpGainValue, k.typed);
        EXPECT_EQ(Param(Slot32(cvprmNormalizedGain)).value, k.applied);
        EXPECT_EQ(driver_.Text(em, kExpGainValue), k.applied == 4000000 ? "4" : "2");
    }
}

TEST_F(TablePageTest, ExposureSliderDragReachesTheSessionButNotTheCamera) {
    TableCamera c = Camera(13, 5152);
    Support(c, Slot32(cvprmNormalizedGain), 1500000, 1000000, 8000000);
    Open({}, {c});
    OpenSheet();
    const HWND page = Show(1);
    EXPECT_EQ(driver_.Text(page, kExpGainValue), "1.5");
    const std::uint32_t sends = Sends();
    // The session's working value is later compared with what the slider reports, not with
    // 5000000, because a whole position on a logarithmic scale need not hit that number exactly.
    const int pos = CLogSliderCtrl::ValuePosition(5000000);
    Drag(page, sheet_->Exposure().ExposureSlider(), pos);
    std::uint64_t working = 0;
    sessions_[0]->GetParam64(cvprm64Exposure, &working);
    EXPECT_EQ(working, sheet_->Exposure().ExposureSlider().GetValue());
    EXPECT_NE(Param(Slot64(cvprm64Exposure)).value, working);
    EXPECT_EQ(Sends(), sends);
    // Typed gains outside the word are not sent.
    for (const char* typed : {"-1", "1e30"}) {
        EnterField(page, kExpGainValue, typed);
        EXPECT_EQ(Param(Slot32(cvprmNormalizedGain)).value, 1500000u) << typed;
    }
    // This camera has no list of gains, only the range 1000000 to 8000000. So 2.5 is sent as
    // 2500000, where the EM page's camera moves a typed gain to one of its entries.
    EnterField(page, kExpGainValue, "2.5");
    EXPECT_EQ(Param(Slot32(cvprmNormalizedGain)).value, 2500000u);
}

TEST_F(TablePageTest, InfoPageShowsTheCamerasFacts) {
    TableCamera c = Camera(13, 5153);
    // With these two infos at 0 the page must still show the full serial text, and the firmware as
    // plain "3" without a build part.
    c.info[cvinfSerialNumber] = 0;
    c.info[cvinfFirmwareBuild] = 0;
    // The temperature parameter is set up but the regulated-cooling info is not. The page must
    // therefore show both limits and still call the regulation "Not available"; the one does not
    // follow from the other.
    Support(c, SlotS32(cvprmS32RegulatedCoolingTemp), 0, static_cast<std::uint32_t>(-30), 20);
    Open({}, {c});
    OpenSheet();
    const HWND info = Show(4);
    EXPECT_EQ(driver_.Text(info, kInfoSerial), "TABLE-5153");
    EXPECT_EQ(driver_.Text(info, kInfoFirmware), "3");
    EXPECT_EQ(driver_.Text(info, kInfoMinTemp), "-30 C");
    EXPECT_EQ(driver_.Text(info, kInfoMaxTemp), "20 C");
    EXPECT_EQ(driver_.Text(info, kInfoRegulated), "Not available");
    EXPECT_EQ(driver_.Text(info, kInfoIntensifier), "Not available");
    // The expected text is built from what the library reports at run time, so the test does not
    // have to change with the library's version.
    std::uint16_t major = 0, minor = 0, build = 0;
    ASSERT_EQ(Orva_LibVersion(&major, &minor, &build), 0);
    EXPECT_EQ(driver_.Text(info, kInfoDriver),
              std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build));
}

TEST_F(CamSheetTest, IntensifiedCameraShowsItsTubeAndIntensifierGain) {
    Open({"preset = AldrenIntensified"});
    OpenSheet();
    sheet_->SetActivePage(4);
    driver_.DrainQueues();
    EXPECT_NE(driver_.Text(sheet_->Info().GetHwnd(), kInfoIntensifier), "Not available");
}

TEST_F(TablePageTest, ChangingTheCurrentCameraRebindsTheActivePage) {
    Open({}, {Camera(13, 6001), Camera(13, 6002)});
    OpenSheet();
    const HWND basic = Show(0);
    CCamctlBasic& page = sheet_->Basic();
    EXPECT_EQ(page.SessionId(), sessions_[0]->SessionId());
    // The session id proves that the page is bound to the new camera. The commit further down
    // proves that it also listens to it, since the page is refreshed by that session's notice.
    manager_->SetCurrentCamera(sessions_[1]->SessionId());
    driver_.DrainQueues();
    EXPECT_EQ(page.SessionId(), sessions_[1]->SessionId());
    // A change on the new camera shows on the page at once.
    sessions_[1]->SetParam64(cvprm64Exposure, 7000000);
    sessions_[1]->CommitSettings();
    driver_.DrainQueues();
    EXPECT_EQ(page.ExposureValue().GetValue(), 7000000u);
    // The Info page, not active, learns of it only when activated.
    (void)basic;
    // Activation is the moment at which an inactive page takes up the current camera, so the
    // session id is checked after showing the page.
    Show(4);
    EXPECT_EQ(sheet_->Info().SessionId(), sessions_[1]->SessionId());
}

TEST_F(TablePageTest, EmCameraSetsItsTemperatureInTheRegulatedCoolingDialog) {
    TableCamera c = CooledCamera();
    // The same cooler under the EM type: the Basic page then locks its temperature field and spin
    // control and offers the button to the dialog instead.
    c.cameraType = kTypeEm;
    Open({}, {c});
    OpenSheet();
    const HWND basic = Show(0);
    ASSERT_TRUE(driver_.Click(basic, kBasicCooler));
    driver_.DrainQueues();
    EXPECT_FALSE(driver_.Read(basic, kBasicTemperature).enabled);
    EXPECT_FALSE(driver_.Read(basic, kBasicTemperatureSpin).enabled);
    EXPECT_TRUE(driver_.Read(basic, kBasicTemperatureButton).enabled);
    sessions_[0]->StartLive();
    const std::uint32_t sends = Sends();
    // The checks on the dialog stand in the handler below and would be skipped without a word if
    // the dialog never opened. This flag makes that case fail.
    bool ran = false;
    // Runs while the dialog is open inside the click on the button. Live mode is off during that
    // time and on again once the dialog has closed, which is checked after the click.
    host_.OnDialog("Regulated Cooling", [&](HWND h) {
        ran = true;
        EXPECT_FALSE(sessions_[0]->IsLive());
        // Opening sends the target once more (stopping live sent nothing).
        EXPECT_EQ(Sends(), sends + 1);
        for (const auto& [typed, applied] : {std::pair{"100", 20}, std::pair{"-50", -30}}) {
            EXPECT_TRUE(driver_.SetTextEnter(h, kRegCoolingTemperature, typed));
            driver_.DrainQueues();
            EXPECT_EQ(static_cast<std::int32_t>(Param(SlotS32(cvprmS32RegulatedCoolingTemp)).value),
                      applied);
            EXPECT_EQ(driver_.Text(h, kRegCoolingTemperature), std::to_string(applied));
        }
        EXPECT_TRUE(IsWindow(h));  // Enter did not close it
        auto* dialog = dynamic_cast<CRegCoolingDlg*>(Window::FromHandle(h));
        ASSERT_NE(dialog, nullptr);
        FakeState().cameras[0].info[cvinfRegulatedCoolingLock] = 1;
        SendMessage(h, WM_TIMER, 1, 0);
        EXPECT_TRUE(dialog->LockShown());
        // Ends the modal loop; without it the click that opened the dialog would not return.
        PressModalButton(h, IDOK);
    });
    ASSERT_TRUE(driver_.Click(basic, kBasicTemperatureButton));
    driver_.DrainQueues();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sessions_[0]->IsLive());
    sessions_[0]->StopLive();
}

TEST_F(TablePageTest, AdvancedPageReadoutSpeedsFanAndInterpolation) {
    TableCamera c = Camera(13, 5154);
    Support(c, Slot32(cvprmReadoutSpeed), 4, 0, 4);
    auto& speed = c.params[Slot32(cvprmReadoutSpeed)];
    speed.sparseCount = 5;
    // Each entry equals its index, so the camera offers speeds 0 to 4 and starts at 4. Slow
    // readout is not allowed, and the page lists just three of the five.
    for (std::uint32_t i = 0; i < 5; ++i) speed.sparse[i] = i;
    Support(c, Slot32(cvprmFan), 1, 1, 4);
    c.infoSupported[cvinfFanControl] = 1;
    c.info[cvinfFanControl] = 1;
    Open({}, {c});
    ASSERT_FALSE(sessions_[0]->IsSlowReadoutAllowed());
    OpenSheet();
    const HWND page = Show(3);
    ASSERT_EQ(sheet_->GetActivePage(), &sheet_->Advanced());
    auto* list = dynamic_cast<ComboBox*>(Window::FromHandle(driver_.Item(page, kAdvReadout)));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < list->GetCount(); ++i) {
        texts.push_back(list->GetLBText(i));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"20 MHz", "10 MHz", "1 MHz"}));
    // List positions are not speed numbers: position 2, "1 MHz", stands for speed 4. The
    // selections below check the way back, where position 1 sends 1 and "1 MHz" sends 4.
    EXPECT_EQ(list->GetCurSel(), 2);
    // Opening the page ran the fan at full speed; the trackbar keeps "Full".
    EXPECT_EQ(Param(Slot32(cvprmFan)).value, 4u);
    auto* fan = dynamic_cast<Trackbar*>(Window::FromHandle(driver_.Item(page, kAdvFan)));
    // The commit refreshes the page from the session's settings. The thumb must stand at 4 after
    // that as well, although the camera was set up with fan value 1.
    sessions_[0]->CommitSettings();
    driver_.DrainQueues();
    EXPECT_EQ(fan->GetPos(), 4);
    EXPECT_FALSE(driver_.Read(page, kAdvInterpolation).enabled);
    // Choosing a speed sends the table's entry.
    ASSERT_TRUE(driver_.Select(page, kAdvReadout, 1));
    driver_.DrainQueues();
    EXPECT_EQ(Param(Slot32(cvprmReadoutSpeed)).value, 1u);
    ASSERT_TRUE(driver_.Select(page, kAdvReadout, "1 MHz"));
    driver_.DrainQueues();
    EXPECT_EQ(Param(Slot32(cvprmReadoutSpeed)).value, 4u);
}

// Counts the frames of a session, on the streaming thread.
class FrameCounter : public CSessionListener {
public:
    // Runs on the streaming thread while the test waits on its own, so the count is changed under
    // the lock and the waiting thread is woken each time.
    bool OnFrame(CCameraSession&) override {
        sys::CheckedLock hold(lock_);
        ++frames_;
        changed_.NotifyAll();
        return true;
    }
    void OnSettingsChanged(CCameraSession&) override {}
    void OnDisplayUpdated(CCameraSession&, CHistogramCalc*) override {}
    // True once n more frames than `from` came.
    bool WaitFor(std::uint32_t n) {
        sys::CheckedLock hold(lock_);
        // The target counts from the moment of the call: with 5 frames so far and n = 2 it is 7,
        // so frames that came earlier do not help. The result is false if the frames do not come
        // within the time limit.
        const std::uint32_t target = frames_ + n;
        // The condition is tested with the lock held, but the thread-safety analysis looks at a
        // lambda by itself and cannot see that. It is therefore switched off for this lambda
        // alone.
        return changed_.WaitFor(hold, kWaitMillis,
                                [&]() NO_THREAD_SAFETY_ANALYSIS { return frames_ >= target; });
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition changed_;
    std::uint32_t frames_ GUARDED_BY(lock_) = 0;
};

// Frames stream while the GUI thread refreshes and switches pages: the
// exposure page's histogram takes the frames' histograms while it is active,
// and none once it is not.
TEST_F(TablePageTest, HistogramFollowsStreamingOnlyWhileItsPageIsActive) {
    Open({"model = 13"});
    OpenSheet();
    FrameCounter counter;
    // The session keeps a plain pointer to a local object. The counter must be removed again
    // before the test ends, after the stream has been stopped.
    sessions_[0]->AddFrameListener(&counter);
    sessions_[0]->StartLive();
    CHistogramCtrl& histogram = sheet_->Exposure().Histogram();
    for (int round = 0; round < 4; ++round) {
        Show(1);
        ASSERT_TRUE(counter.WaitFor(2));
        // The exposure differs in each round (2000000, 2001000, 2002000, 2003000), so every commit
        // carries a real change while frames are arriving.
        sessions_[0]->SetParam64(cvprm64Exposure, 2000000 + round * 1000);
        sessions_[0]->CommitSettings();
        driver_.DrainQueues();
        ASSERT_TRUE(counter.WaitFor(2));
        EXPECT_TRUE(histogram.HasData()) << round;
        // The page is left before its histogram is cleared. In the other order a frame could fill
        // it again in between, and the check for an empty histogram would fail by chance.
        Show(0);
        histogram.Layout();  // forgets what came so far
        ASSERT_TRUE(counter.WaitFor(3));
        driver_.DrainQueues();
        EXPECT_FALSE(histogram.HasData()) << round;
    }
    sessions_[0]->StopLive();
    sessions_[0]->RemoveFrameListener(&counter);
}

// After the current camera changes, the active page's histogram takes no
// frames of the new camera until the page is activated again.
TEST_F(TablePageTest, HistogramStaysStillAfterACameraChangeUntilReactivated) {
    Open({"model = 13", "model = 13"});
    OpenSheet();
    Show(1);
    CHistogramCtrl& histogram = sheet_->Exposure().Histogram();
    manager_->SetCurrentCamera(sessions_[1]->SessionId());
    driver_.DrainQueues();
    ASSERT_EQ(sheet_->Exposure().SessionId(), sessions_[1]->SessionId());
    FrameCounter counter;
    sessions_[1]->AddFrameListener(&counter);
    sessions_[1]->StartLive();
    histogram.Layout();  // forgets what came so far
    ASSERT_TRUE(counter.WaitFor(3));
    driver_.DrainQueues();
    EXPECT_FALSE(histogram.HasData());
    // The exposure page is already active, and Show would do nothing for it. Going to the Basic
    // page and back makes it a real activation, which connects the histogram to the new camera.
    Show(0);
    Show(1);
    ASSERT_TRUE(counter.WaitFor(3));
    driver_.DrainQueues();
    EXPECT_TRUE(histogram.HasData());
    sessions_[1]->StopLive();
    sessions_[1]->RemoveFrameListener(&counter);
}

TEST_F(TablePageTest, BinningListAndTypedBinnings) {
    TableCamera c = Camera(13, 5155);
    c.info[cvinfAsymmetricalBinning] = 1;
    // The square binnings come from a list (1, 2, 4, 16), while the horizontal and vertical ones
    // are ranges from 1 to 8. The list box shows the first kind; the typed fields follow the
    // second.
    auto& square = c.params[Slot32(cvprmBinning)];
    square.sparseCount = 4;
    std::uint32_t i = 0;
    for (const std::uint32_t n : {1u, 2u, 4u, 16u}) square.sparse[i++] = n;
    Support(c, Slot32(cvprmHorizontalBinning), 1, 1, 8);
    Support(c, Slot32(cvprmVerticalBinning), 1, 1, 8);
    Open({}, {c});
    OpenSheet();
    const HWND basic = Show(0);
    auto* list =
        dynamic_cast<ComboBox*>(Window::FromHandle(driver_.Item(basic, kBasicBinningList)));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetCurSel(), CB_ERR);
    EXPECT_EQ(list->GetLBText(list->GetCurSel()), "1x1");
    // The horizontal and vertical fields can be typed into once free binning is chosen, which the
    // check below confirms before anything is entered.
    ASSERT_TRUE(driver_.Click(basic, kBasicFree));
    driver_.DrainQueues();
    ASSERT_TRUE(driver_.Read(basic, kBasicHorizontal).enabled);
    struct Case {
        const char* typed;
        std::uint64_t applied;
    };
    // 3 lies in the range and is kept. 99 and the long row of nines, which is far too big for a
    // 32-bit number, both end at the maximum 8, and 0 is raised to the minimum 1. The field must
    // then show the applied value, not the typed one.
    const Case cases[] = {{"3", 3}, {"99", 8}, {"99999999999999999999", 8}, {"0", 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        ASSERT_TRUE(driver_.SetTextEnter(basic, kBasicHorizontal, k.typed));
        driver_.DrainQueues();
        EXPECT_EQ(Param(Slot32(cvprmHorizontalBinning)).value, k.applied);
        EXPECT_EQ(driver_.Text(basic, kBasicHorizontal), std::to_string(k.applied));
    }
    // Limits that cannot be read send nothing.
    CameraState& state = FakeState();
    // One byte is left free for the terminating zero, which is there because Open has cleared the
    // whole state. Together with the key below, this makes just the query for the horizontal
    // maximum fail.
    std::strncpy(state.failCall, "Orva_GetParamMax", sizeof state.failCall - 1);
    state.failKey = cvprmHorizontalBinning;
    state.failCode = cverrNotSupported;
    const std::uint32_t sends = Sends();
    // The other field now holds text that is not a number. It is set without Enter, so it is
    // simply there when Enter is pressed in the horizontal field, and it must not cause a send
    // either.
    Window::FromHandle(driver_.Item(basic, kBasicVertical))->SetWindowText("zz");
    ASSERT_TRUE(driver_.SetTextEnter(basic, kBasicHorizontal, "5"));
    driver_.DrainQueues();
    EXPECT_EQ(Sends(), sends);
    // The 1 is left from the last case above, where 0 was raised to the minimum.
    EXPECT_EQ(Param(Slot32(cvprmHorizontalBinning)).value, 1u);
    state.failCall[0] = 0;
}

TEST_F(CamSheetTest, BasicPageFollowsWhatTheCameraOffers) {
    struct Case {
        const char* name;
        std::vector<std::string> cameras;
        std::vector<TableCamera> tables;
        bool monoEnabled;
        const char* colourText;
        bool realTimeVisible;
        bool realTimeEnabled;
    };
    TableCamera type8 = Camera(8, 7001);
    const std::vector<Case> cases = {
        {"Bayer", {"preset = SabrelB"}, {}, false, "Color", false, false},
        {"monochrome table camera", {}, {Camera(13, 7002)}, true, "Color filter", false, false},
        {"type 8 without modes", {}, {type8}, true, "Color filter", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.cameras, c.tables);
        // A precondition of the Bayer row: its monochrome radio is expected to be disabled while
        // forcing monochrome is not allowed.
        ASSERT_FALSE(sessions_[0]->Options().allowForceMono);
        OpenSheet();
        const HWND basic = sheet_->Basic().GetHwnd();
        EXPECT_EQ(driver_.Read(basic, kBasicMono).enabled, c.monoEnabled);
        EXPECT_EQ(driver_.Text(basic, kBasicColour), c.colourText);
        EXPECT_EQ(driver_.Read(basic, kBasicRealTime).visible, c.realTimeVisible);
        EXPECT_EQ(driver_.Read(basic, kBasicRealTime).enabled, c.realTimeEnabled);
        if (sessions_[0]->CcdType() == 1) {
            // Choosing colour on a Bayer camera sets binning 1 (the radio is
            // disabled without a colour wheel: its notification comes directly).
            sessions_[0]->SetParam(cvprmBinning, 2);
            SendMessage(basic, WM_COMMAND, MakeWParam(kBasicColour, BN_CLICKED),
                        static_cast<LPARAM>(driver_.Item(basic, kBasicColour)));
            driver_.DrainQueues();
            std::uint32_t binning = 0;
            sessions_[0]->GetParam(cvprmBinning, &binning);
            EXPECT_EQ(binning, 1u);
            EXPECT_EQ(sessions_[0]->Working().format, 1u);
        }
        // The same teardown as in the test of the page list: the next round opens its own cameras
        // and again reads `sessions_[0]`.
        sheet_->DestroyWindow();
        sheet_ = nullptr;
        frame_.DestroyWindow();
        for (auto& s : sessions_) CloseCamera(s);
        sessions_.clear();
        manager_.reset();
    }
}

TEST_F(TablePageTest, OnlyEightBitFormatsDisableTheHighDepthRadios) {
    TableCamera c = Camera(13, 7003);
    // The range says 0 to 12, but the list below holds the 8-bit format alone. The page must go by
    // the list; judged by the range, the high-depth radios would be enabled.
    Support(c, Slot32(cvprmImageFormat), cvfmtMono8, 0, 12);
    auto& formats = c.params[Slot32(cvprmImageFormat)];
    formats.sparseCount = 1;
    formats.sparse[0] = cvfmtMono8;
    Open({}, {c});
    OpenSheet();
    const HWND basic = Show(0);
    for (const UINT id : {kBasicPreviewHigh, kBasicCaptureHigh}) {
        EXPECT_FALSE(driver_.Read(basic, id).enabled) << id;
        EXPECT_EQ(driver_.Text(basic, id), "10 bit") << id;
    }
    EXPECT_TRUE(driver_.Read(basic, kBasicPreview8).enabled);
}

TEST_F(TablePageTest, ColourExposurePageCouplesRedAndBlueToGreen) {
    TableCamera c = Camera(13, 7004);
    Open({}, {c});
    OpenSheet();
    HWND page = Show(2);
    ASSERT_EQ(sheet_->GetActivePage(), &sheet_->ColExp());
    // Monochrome: everything but "Defaults" and the histogram is disabled.
    for (const UINT id :
         {kColExpGreenSlider, kColExpRedSlider, kColExpLinear, kColExpWhiteBalance}) {
        EXPECT_FALSE(driver_.Read(page, id).enabled) << id;
    }
    EXPECT_TRUE(driver_.Read(page, kColExpDefaults).enabled);
    // Writing the working settings tells nobody. The commit sends the notice on which the page
    // enables its colour controls.
    sessions_[0]->Working().format = 2;
    sessions_[0]->CommitSettings();
    driver_.DrainQueues();
    EXPECT_TRUE(driver_.Read(page, kColExpGreenSlider).enabled);
    EXPECT_FALSE(driver_.Read(page, kColExpAdditive).visible);
    struct Case {
        UINT radio;
        bool follows;
    };
    // Both settings are tried with the same drag, so the difference in the result comes from the
    // radio. The coupling has to work while the thumb is still held, as Drag does not release it.
    for (const Case& k : {Case{kColExpLinear, true}, Case{kColExpNotLinked, false}}) {
        SCOPED_TRACE(k.radio);
        ASSERT_TRUE(driver_.Click(page, k.radio));
        driver_.DrainQueues();
        const std::uint64_t red = sheet_->ColExp().Slider(1).GetValue();
        const std::uint64_t blue = sheet_->ColExp().Slider(2).GetValue();
        CLogSliderCtrl& green = sheet_->ColExp().Slider(0);
        // Doubling green is a large step, so that sliders which follow clearly change their value
        // and are not held still by the rounding to whole positions.
        const int pos = CLogSliderCtrl::ValuePosition(green.GetValue() * 2);
        Drag(page, green, pos);
        EXPECT_EQ(sheet_->ColExp().Slider(1).GetValue() != red, k.follows);
        EXPECT_EQ(sheet_->ColExp().Slider(2).GetValue() != blue, k.follows);
    }
    EXPECT_FALSE(driver_.Read(page, kColExpAdditive).visible);
}

TEST_F(TablePageTest, IntensifierGainShowsWholeMillionsAndDefaultsRestoreIt) {
    Open({"preset = AldrenIntensified"});
    OpenSheet();
    const HWND page = Show(1);
    ASSERT_EQ(sheet_->GetActivePage(), &sheet_->Intensified());
    CCameraSession& s = *sessions_[0];
    std::uint64_t gain = 0;
    std::uint32_t delay = 0;
    // The library reads parameters through a pointer to a settings block, so a local copy is used.
    // The expected defaults are read before the settings are changed.
    SettingsBlock defaults = s.Defaults();
    ASSERT_EQ(Orva_GetParam64(&defaults.settings, cvprm64NormIntensGain, &gain), cverrSuccess);
    ASSERT_EQ(Orva_GetParam(&defaults.settings, cvprmTriggerDelay, &delay), cverrSuccess);
    // One below three million: rounding to the nearest million would show 3, cutting off shows 2.
    // The check that exactly 2999999 is held makes sure that the page shortens the number and not
    // the camera.
    s.SetParam64(cvprm64NormIntensGain, 2999999);
    // Picks a delay that differs from the default whatever that is, so the reset at the end is a
    // visible change.
    s.SetParam(cvprmTriggerDelay, delay == 0 ? 10 : 0);
    s.CommitSettings();
    driver_.DrainQueues();
    std::uint64_t held = 0;
    ASSERT_EQ(s.GetParam64(cvprm64NormIntensGain, &held), 0);
    ASSERT_EQ(held, 2999999u);
    // The field shows whole millions, rounded down.
    EXPECT_EQ(driver_.Text(page, kExpIntensifierValue), "2");
    // "Restore Defaults" also resets the trigger delay and the intensifier gain.
    ASSERT_TRUE(driver_.Click(page, kExpDefaults));
    driver_.DrainQueues();
    std::uint32_t heldDelay = 0;
    ASSERT_EQ(s.GetParam64(cvprm64NormIntensGain, &held), 0);
    ASSERT_EQ(s.GetParam(cvprmTriggerDelay, &heldDelay), 0);
    EXPECT_EQ(held, gain);
    EXPECT_EQ(heldDelay, delay);
}

TEST_F(TablePageTest, ActualReadoutOfASpeedTheCameraKeeps) {
    // The camera keeps speed 2; without slow readout it runs at 10 MHz.
    TableCamera c = Camera(13, 5155);
    auto& speed = c.params[Slot32(cvprmReadoutSpeed)];
    speed.sparseCount = 3;
    for (std::uint32_t i = 0; i < 3; ++i) speed.sparse[i] = i;
    // Whatever speed is sent, the camera stays at 2. The page must show the speed in effect, which
    // need not be the one that was asked for.
    speed.sendKeeps = 1;
    speed.keptValue = 2;
    Open({}, {c});
    ASSERT_FALSE(sessions_[0]->IsSlowReadoutAllowed());
    ASSERT_EQ(sessions_[0]->ReadoutSpeedInEffect(), 2u);
    OpenSheet();
    const HWND page = Show(3);
    ASSERT_EQ(sheet_->GetActivePage(), &sheet_->Advanced());
    EXPECT_EQ(driver_.Text(page, kAdvActualReadout), "10MHz");
}

TEST_F(TablePageTest, EmPortMirrorsTheLiveDocument) {
    Open({}, {EmCamera(0)});
    const auto document = CImageDoc::Create();
    // The link goes both ways: the document knows its camera, and the session knows the id of its
    // live document. Both are in place before the sheet opens and the port is changed.
    document->AttachCamera(sessions_[0]->SessionId());
    sessions_[0]->SetLiveDocId(document->Id());
    OpenSheet();
    const HWND page = Show(3);
    ASSERT_EQ(sheet_->GetActivePage(), &sheet_->Advanced());
    struct Case {
        const char* port;
        std::uint8_t mirror;
    };
    // EM comes first and Normal second, so the mirror flag has to be set and then cleared again; a
    // page that only ever sets it would fail.
    for (const Case& c : {Case{"EM", 1}, Case{"Normal", 0}}) {
        SCOPED_TRACE(c.port);
        ASSERT_TRUE(driver_.Select(page, kAdvPort, c.port));
        driver_.DrainQueues();
        DisplayParams params;
        document->GetPipelineParams(&params);
        EXPECT_EQ(params.levels.mirror, c.mirror);
    }
}

// The colour-gain page of a Bayer camera (type 17, sensor type 1).
class ColourGainPageTest : public TablePageTest {
protected:
    // Format 2 is a colour mode. Without it the colour controls would be disabled, and the tests
    // could not drag the sliders or type into the fields.
    void SetUp() override {
        Open({}, {EmCamera(1)});
        OpenSheet();
        page_ = Show(2);
        ASSERT_EQ(sheet_->GetActivePage(), &sheet_->ColGain());
        SetColourMode(2);
    }
    void SetColourMode(std::uint32_t format) {
        sessions_[0]->Working().format = format;
        sessions_[0]->CommitSettings();
        driver_.DrainQueues();
    }
    // A reference to the session's own options, so tests can write scales directly. The page shows
    // such a change after the next commit.
    SessionOptions& Options() { return sessions_[0]->Options(); }
    CCamctlColGain& Page() { return sheet_->ColGain(); }

    HWND page_ = 0;
};

TEST_F(ColourGainPageTest, ScalesShowOnTheSlidersAndTypedValuesSetThem) {
    // 1.0 stands in the middle of the track.
    Options().scaleRed = 1000;
    sessions_[0]->CommitSettings();
    driver_.DrainQueues();
    EXPECT_EQ(Page().Slider(1).GetPos(), 0);
    EXPECT_EQ(driver_.Text(page_, kColGainRedValue), "1");
    EXPECT_TRUE(Page().Histogram().useScaledHistograms);
    EXPECT_FALSE(sheet_->ColExp().Histogram().useScaledHistograms);
    struct Case {
        const char* typed;
        std::uint32_t scale;  // what the session then holds
        bool sent;
    };
    // Scales are held in thousandths. -1 and 1e30 are refused, send nothing and leave 1000. 0.0125
    // gives 12.5 and is rounded up to 13, and 2 gives 2000; each of these two costs one send.
    const Case cases[] = {
        {"-1", 1000, false}, {"1e30", 1000, false}, {"0.0125", 13, true}, {"2", 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::uint32_t sends = Sends();
        EnterField(page_, kColGainRedValue, c.typed);
        EXPECT_EQ(Options().scaleRed, c.scale);
        EXPECT_EQ(Sends(), sends + (c.sent ? 1u : 0u));
    }
    EXPECT_EQ(driver_.Text(page_, kColGainRedValue), "2");
    EXPECT_EQ(Page().Slider(1).GetPos(), CubeLogPosition(2.0));
}

TEST_F(ColourGainPageTest, SliderDragShowsAndCommitsOnlyWhenReleased) {
    const int pos = CubeLogPosition(3.0);
    // Worked out from the value at the whole position, which need not be exactly 3.0. Adding 0.5
    // before the cast rounds to the nearest thousandth, as the page does.
    const auto expected = static_cast<std::uint32_t>(CubeLogValue(pos) * 1000 + 0.5);
    const std::uint32_t sends = Sends();
    Drag(page_, Page().Slider(0), pos);
    EXPECT_EQ(Options().scaleGreen, expected);
    // The field shows the value at the thumb.
    char shown[32];
    // The field shows three significant digits, so the expected text is made with the same format
    // instead of comparing numbers.
    std::snprintf(shown, sizeof shown, "%.3lg", CubeLogValue(pos));
    EXPECT_EQ(driver_.Text(page_, kColGainGreenValue), shown);
    EXPECT_EQ(Sends(), sends);
    ASSERT_TRUE(driver_.Scroll(page_, kColGainGreenSlider, TB_THUMBPOSITION, pos));
    driver_.DrainQueues();
    EXPECT_EQ(Sends(), sends + 1);
    EXPECT_EQ(Options().scaleGreen, expected);
}

TEST_F(ColourGainPageTest, DefaultsRestoreTheScalesOfTheCameraType) {
    // Sets the scales that belong to the camera type, which are then copied by value. The copy is
    // not touched when all three scales are overwritten below.
    sessions_[0]->SetColourScales();
    const SessionOptions defaults = Options();
    Options().scaleRed = Options().scaleGreen = Options().scaleBlue = 4321;
    ASSERT_TRUE(driver_.Click(page_, kColGainDefaults));
    driver_.DrainQueues();
    EXPECT_EQ(Options().scaleRed, defaults.scaleRed);
    EXPECT_EQ(Options().scaleGreen, defaults.scaleGreen);
    EXPECT_EQ(Options().scaleBlue, defaults.scaleBlue);
}

TEST_F(ColourGainPageTest, MonochromeModeLeavesOnlyDefaultsAndHistogram) {
    const UINT colourOnly[] = {kColGainGreenSlider, kColGainGreenValue, kColGainRedSlider,
                               kColGainRedValue,    kColGainBlueSlider, kColGainBlueValue,
                               kColGainWhiteBalance};
    // SetUp leaves the page in mode 2, so mode 0 comes first: the controls have to be switched off
    // and then on again.
    for (const std::uint32_t format : {0u, 2u}) {
        SCOPED_TRACE(format);
        SetColourMode(format);
        for (const UINT id : colourOnly)
            EXPECT_EQ(driver_.Read(page_, id).enabled, format != 0) << id;
        EXPECT_TRUE(driver_.Read(page_, kColGainDefaults).enabled);
        EXPECT_TRUE(driver_.Read(page_, kExpHistogram).enabled);
    }
}

TEST_F(ColourGainPageTest, ThumbsArePaintedInTheirColours) {
    struct Case {
        int colour;
        COLORREF thumb;
    };
    const Case cases[] = {{0, RGB(0, 220, 0)}, {1, RGB(255, 0, 0)}, {2, RGB(0, 0, 255)}};
    for (const bool enabled : {true, false}) {
        // The same pixels are checked in both states: an enabled thumb must have its colour at the
        // centre, a disabled one must not.
        SetColourMode(enabled ? 2 : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.colour);
            CCubeLogSliderCtrl& slider = Page().Slider(c.colour);
            // Painting happens when the queues are drained, so the pixels may be read only after
            // that.
            slider.Invalidate();
            driver_.DrainQueues();
            const Rect t = slider.GetThumbRect();
            const Surface& s = slider.GetSurface();
            const COLORREF centre = s.Pixel((t.left + t.right) / 2, (t.top + t.bottom) / 2);
            EXPECT_EQ(centre == c.thumb, enabled);
            if (enabled) EXPECT_EQ(s.Pixel(t.left, t.top), GetSysColor(COLOR_3DLIGHT));
        }
    }
}

}  // namespace
}  // namespace orva::capture::testing
