// Message boxes through the host: scripted answers, unexpected boxes, the
// console host, and what observers see.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Checks what message boxes and dialogs return and what the host and the event log record of them.
// Boxes are announced to host_ before they open; one test leaves this out on purpose and catches
// the failure it raises. A box that must stay open while it is worked on runs on its own FnThread,
// and the test reaches it through driver_. The console test uses no fixture and reads its output
// back from a file.
TEST_F(UiTest, MessageBoxesReturnThePressedButton) {
    struct Case {
        UINT type;
        int press;
        std::vector<int> buttons;
        int defaultButton;
    };
    // Where a box has several buttons, the pressed one differs from the default, so merely
    // pressing the default would fail. MB_YESNO alone defaults to IDYES and gets IDNO;
    // MB_DEFBUTTON2 moves the default to IDNO, and IDYES is pressed.
    const Case cases[] = {
        {MB_OK | MB_ICONWARNING, IDOK, {IDOK}, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDNO, {IDYES, IDNO}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDYES, {IDYES, IDNO}, IDNO},
        {MB_OKCANCEL, IDCANCEL, {IDOK, IDCANCEL}, IDOK},
        {MB_YESNOCANCEL, IDCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Must come before the call, which returns only once the box is answered. The text given
        // here is just part of the box's text.
        host_.ExpectMessageBox("Tessmar", "Camera Unplugged", c.press);
        EXPECT_EQ(
            MessageBox(0, "Camera Unplugged or Not Present (Error code 28)", "Tessmar", c.type),
            c.press);
        const ModalWindowInfo seen = host_.Seen().back();
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
        EXPECT_EQ(seen.kind, ModalKind::MessageBox);
    }
}

TEST_F(UiTest, EscapeInAMessageBoxGivesItsCancelOrNothing) {
    // OK-only boxes close with OK on Escape; yes/no boxes ignore it.
    std::atomic<HWND> box{0};
    host_.ExpectMessageBoxLater("Q", "");
    // MessageBox blocks its caller, so it runs on a second thread, and the pressed button comes
    // back as that thread's exit code.
    FnThread t([&](FnThread&) {
        const int r = MessageBox(0, "Go on?", "Q", MB_YESNO);
        PostQuitMessage(r);
        return true;
    });
    ASSERT_TRUE(t.CreateThread());
    box = host_.WaitForModal("Q");
    driver_.DrainQueues();
    ASSERT_TRUE(driver_.Key(box.load(), 0, VK_ESCAPE));
    // Lets the box handle Escape first; otherwise the check below could pass before the key had
    // any effect.
    driver_.DrainQueues();
    EXPECT_TRUE(IsWindow(box.load()));
    ASSERT_TRUE(driver_.Click(box.load(), IDNO));
    ASSERT_TRUE(Ended(t));
    EXPECT_EQ(t.ExitCode(), IDNO);
}

int gUnexpectedResult = 0;

TEST_F(UiTest, AnUnexpectedMessageBoxFailsTheTestWithItsCaptionAndText) {
    // The macro passes only if its statement raises exactly one non-fatal failure containing this
    // text, and it looks at the calling thread alone.
    EXPECT_NONFATAL_FAILURE(
        gUnexpectedResult = MessageBox(0, "Error: Out of memory.", "Tessmar", MB_OKCANCEL),
        "unexpected modal window \"Tessmar\": Error: Out of memory.");
    EXPECT_EQ(gUnexpectedResult, IDCANCEL);  // answered with its cancel button
    EXPECT_NONFATAL_FAILURE(gUnexpectedResult = MessageBox(0, "Sure?", "Ask", MB_YESNO),
                            "\"Ask\": Sure?");
    EXPECT_EQ(gUnexpectedResult, IDYES);  // no cancel button: the default
}

TEST(ConsoleHostTest, WritesCaptionAndTextAndPressesTheDefault) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("out.txt");
    orva::testing::ScopedEnv env("ORVA_DEBUG_OUTPUT", "file:" + path);
    EXPECT_EQ(MessageBox(0, "No cameras were found", "Tessmar", MB_YESNO | MB_DEFBUTTON2), IDNO);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Tessmar: No cameras were found"), std::string::npos);
    // A file dialog, where nobody can type a name, is cancelled.
    CFileDialog save(false, "tif", "snap", OFN_OVERWRITEPROMPT, "TIFF files (*.tif)|*.TIF||");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
}

TEST_F(UiTest, ObserversSeeTheWindowTreeChange) {
    Dialog d;
    const DialogTemplate t{"Seen",
                           WS_POPUP | WS_VISIBLE,
                           0,
                           {},
                           0,
                           0,
                           50,
                           30,
                           {{7, WindowKind::Edit, "", WS_VISIBLE, 1, 1, 20, 10}}};
    ASSERT_TRUE(d.CreateIndirect(t));
    d.SetDlgItemText(7, "hello");
    d.GetDlgItem(7)->EnableWindow(false);
    d.DestroyWindow();
    std::vector<std::pair<UiEventKind, UINT>> kinds;
    for (const UiEvent& e : driver_.Log().Events()) {
        // Posts and focus changes are left out so that the exact sequence below covers just the
        // window tree.
        if (e.kind != UiEventKind::Posted && e.kind != UiEventKind::Focus) {
            kinds.emplace_back(e.kind, e.id);
        }
    }
    // The dialog has id 0, the edit box 7. The parent is created first but shown only once its
    // control exists, and the control is destroyed before it.
    EXPECT_EQ(kinds, (std::vector<std::pair<UiEventKind, UINT>>{{UiEventKind::Create, 0},
                                                                {UiEventKind::Create, 7},
                                                                {UiEventKind::Show, 0},
                                                                {UiEventKind::Text, 7},
                                                                {UiEventKind::Enable, 7},
                                                                {UiEventKind::Destroy, 7},
                                                                {UiEventKind::Destroy, 0}}));
}

}  // namespace
}  // namespace orva::ui::test
