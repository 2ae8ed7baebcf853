// File dialogs: filter index from the file-type box, a child panel
// initialised before the host answers, extensions added from the chosen
// filter, overwrite prompt, missing folders, Cancel, and the current
// directory left alone.
#include "platform/ui/file_dialog.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

namespace fs = std::filesystem;

constexpr UINT kPanel = 142;
constexpr UINT kRaw = 1055;
constexpr UINT kAdjusted = 1056;
constexpr UINT kDisplayed = 1057;
// Each filter is a label and a pattern separated by bars, and a double bar ends the list. Filter
// indexes count from 1, so PGM is index 2.
constexpr const char* kFilter = "TIFF files (*.tif)|*.TIF|PGM files (*.pgm)|*.PGM||";

// The panel is a child window without a caption, placed inside the file dialog. WS_GROUP on the
// first radio button puts all three in one group, so checking one clears the others.
const DialogTemplate kPanelTemplate{
    "",
    WS_CHILD | WS_VISIBLE,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    281,
    41,
    {{kRaw, WindowKind::Button, "Save only the raw data",
      WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 5, 5, 140, 10},
     {kAdjusted, WindowKind::Button, "Save image with adjusted color",
      WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 15, 140, 10},
     {kDisplayed, WindowKind::Button, "Save image as displayed on the screen",
      WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 25, 140, 10}}};

// A save dialog with the panel: it starts on "as displayed" and the PGM type.
class PanelSaveDialog : public CFileDialog {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    explicit PanelSaveDialog(const Module& module, DWORD flags)
        : CFileDialog(false, "tif", "", flags, kFilter) {
        // The dialog keeps a pointer to the module, so the module must outlive it. The template
        // flag is added with |= to keep the flags the caller passed.
        GetOFN().module = &module;
        GetOFN().templateId = kPanel;
        GetOFN().flags |= OFN_ENABLETEMPLATE;
    }
    // The dialog object is the panel here, and its parent is the frame that holds the file-type
    // box.
    bool OnInitDialog() override {
        CFileDialog::OnInitDialog();
        CheckDlgButton(kDisplayed, 1);
        Window* frame = GetParent();
        auto* types = static_cast<ComboBox*>(frame->GetDlgItem(kFileTypeBox));
        // The selection counts from 0, so 1 is the second type, PGM. Setting it in code sends no
        // notification, so the command below tells the frame about the change as a user's choice
        // would.
        types->SetCurSel(1);
        frame->SendMessage(WM_COMMAND, MakeWParam(kFileTypeBox, CBN_SELENDOK),
                           static_cast<LPARAM>(types->GetHwnd()));
        return true;
    }
    void OnRaw() { kind = 0; }
    // Starts at 2 to agree with the "as displayed" button checked during initialisation; a click
    // on the raw button makes it 0.
    int kind = 2;
};
ORVA_BEGIN_MESSAGE_MAP(PanelSaveDialog, CFileDialog)
OnCommandEntry<&PanelSaveDialog::OnRaw>(kRaw), ORVA_END_MESSAGE_MAP()

                                                   class FileDialogTest : public UiTest {
protected:
    FileDialogTest() : module_("files") {
        module_.AddDialog(kPanel, kPanelTemplate);
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's files.
        folder_ = fs::temp_directory_path() / ("orva-file-dialog-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    ~FileDialogTest() override { fs::remove_all(folder_); }

    Module module_;
    fs::path folder_;
};

TEST_F(FileDialogTest, PanelAndFilterDecideTheSavedName) {
    const fs::path cwd = fs::current_path();
    PanelSaveDialog dialog(module_, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    dialog.GetOFN().initialDir = folder_.string();
    int seenIndex = 0;
    int seenDisplayed = 0;
    // The callback stands in for the user. It runs on the dialog's own thread after the panel has
    // been initialised, so it can already see the PGM type and the checked button.
    host_.ExpectFileDialog("Save As", [&](HWND frame) {
        const ControlSnapshot types = driver_.Read(frame, kFileTypeBox);
        // The box counts its entries from 0 and filterIndex counts from 1, hence the + 1.
        seenIndex = types.curSel + 1;
        EXPECT_EQ(types.items,
                  (std::vector<std::string>{"TIFF files (*.tif)", "PGM files (*.pgm)"}));
        const HWND panel = dialog.GetHwnd();
        EXPECT_EQ(GetWindowThreadId(panel), CurrentThreadId());
        seenDisplayed = driver_.Read(panel, kDisplayed).check;
        UserClick(FindDlgItem(panel, kRaw));
        EXPECT_EQ(driver_.Read(panel, kDisplayed).check, 0);
        // The name has no extension, so one is added from the chosen filter: PGM gives "snap.pgm"
        // even though the dialog's default extension is "tif".
        AnswerFileDialog(frame, "snap");
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seenIndex, 2);
    EXPECT_EQ(dialog.GetOFN().filterIndex, 2);
    EXPECT_EQ(seenDisplayed, 1);
    EXPECT_EQ(dialog.kind, 0);
    EXPECT_EQ(dialog.GetPathName(), (folder_ / "snap.pgm").string());
    EXPECT_EQ(dialog.GetFileName(), "snap.pgm");
    EXPECT_EQ(dialog.GetFileExt(), "pgm");
    EXPECT_EQ(dialog.GetFileTitle(), "snap");
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(FileDialogTest, AnswersAreCheckedAgainstTheFlags) {
    // This file has to exist beforehand: the overwrite rows collide with it, and the open row
    // finally accepts it.
    std::ofstream(folder_ / "old.tif") << "x";
    struct Case {
        const char* name;
        bool open;
        DWORD flags;
        std::vector<std::string> answers;  // tried in turn; "" is Cancel
        const char* message;               // expected message box text part, or null
        int press;                         // its answer
        INT_PTR result;
        std::string path;  // relative to the folder
    };
    // A refused answer keeps the dialog open, so those rows carry a second answer to end it. With
    // {"old", ""} the user says No to overwriting, then cancels, and the path stays empty.
    const Case cases[] = {
        {"name with its own extension",
         false,
         OFN_PATHMUSTEXIST,
         {"a.tiff"},
         nullptr,
         0,
         IDOK,
         "a.tiff"},
        {"default extension without a typed one",
         false,
         0,
         {"plain"},
         nullptr,
         0,
         IDOK,
         "plain.tif"},
        {"overwrite confirmed",
         false,
         OFN_OVERWRITEPROMPT,
         {"old"},
         "already exists",
         IDYES,
         IDOK,
         "old.tif"},
        {"overwrite refused, then Cancel",
         false,
         OFN_OVERWRITEPROMPT,
         {"old", ""},
         "already exists",
         IDNO,
         IDCANCEL,
         ""},
        {"missing folder refused",
         false,
         OFN_PATHMUSTEXIST,
         {"nowhere/x", ""},
         "Path does not exist",
         IDOK,
         IDCANCEL,
         ""},
        {"missing file refused on open",
         true,
         OFN_FILEMUSTEXIST,
         {"none.tif", "old.tif"},
         "File not found",
         IDOK,
         IDOK,
         "old.tif"},
        {"Cancel", false, 0, {""}, nullptr, 0, IDCANCEL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileDialog dialog(c.open, "tif", "", c.flags,
                           "TIFF files (*.tif)|*.TIF|All files (*.*)|*.*||");
        dialog.GetOFN().filterIndex = 2;  // a wildcard: the default extension applies
        dialog.GetOFN().initialDir = folder_.string();
        if (c.message != nullptr)
            host_.ExpectMessageBox(c.open ? "Open" : "Save As", c.message, c.press);
        std::size_t next = 0;
        // A named std::function lets the callback post itself again. The posted task refers to it
        // by reference, which holds because DoModal returns before the function goes out of scope.
        std::function<void(HWND)> answer = [&](HWND frame) {
            // The counter moves on before the answer is given, so the test further down already
            // compares the next index with the number of answers.
            const std::string a = c.answers[next++];
            if (a.empty()) {
                PressModalButton(frame, IDCANCEL);
                return;
            }
            // The answer is handled within this call, message box included. The next one is posted
            // so that it starts from the dialog's loop and not inside this handling.
            AnswerFileDialog(frame, a);
            // A refused name keeps the dialog open for the next answer.
            if (next < c.answers.size())
                PostTask(CurrentThreadId(), [&answer, frame] { answer(frame); });
        };
        host_.ExpectFileDialog(c.open ? "Open" : "Save As", answer);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.GetPathName(), c.path.empty() ? "" : (folder_ / c.path).string());
    }
}

TEST_F(FileDialogTest, AnUnexpectedFileDialogFailsTheTest) {
    CFileDialog dialog(true, "tif", "", OFN_FILEMUSTEXIST, kFilter);
    bool failed = false;
    {
        ::testing::TestPartResultArray results;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // An unexpected dialog is cancelled and reported as a test failure, which the fake
        // reporter collects. If this check failed too, its failure would be collected as well, and
        // the count of 1 below would not hold.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        failed =
            results.size() == 1 &&
            std::string(results.GetTestPartResult(0).message()).find("Open") != std::string::npos;
    }
    // Checked outside the block, where the real reporter is back in place and a failure here
    // counts.
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace orva::ui::test
