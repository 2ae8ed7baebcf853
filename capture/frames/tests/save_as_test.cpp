// Save As of a snapshot window and its close prompt, on the real library
// with the scripted host: the save dialog's panel and its preselection from
// the camera session, the file type the name decides, the full path the
// dialog chose, a failed save, and closing saved and unsaved windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/frames/file_dialog_save.h"
#include "capture/frames/tests/view_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"

namespace orva::capture::testing {
namespace {

namespace fs = std::filesystem;
using namespace ui;

// The first bytes of a file: "II" or "MM" for TIFF, "P2"/"P3" for plain.
std::string Magic(const fs::path& path) {
    // The stream is tested after the read, so a file that can't be opened or holds fewer than two
    // bytes yields an empty string instead of a half-filled head.
    std::ifstream in(path, std::ios::binary);
    std::string head(2, '\0');
    in.read(head.data(), 2);
    return in ? head : std::string{};
}
// Both byte orders count as TIFF, so the answer doesn't depend on the alignment radio. A missing
// file gives false, so a true result also shows that the file was written.
bool IsTiff(const fs::path& path) {
    const std::string m = Magic(path);
    return m == "II" || m == "MM";
}

// What the save dialog's panel and file-type box showed.
struct PanelState {
    // Tests write expected states as positional braces in this field order: {0, 0, 0, 1, 1, 0,
    // false} means type 0, as displayed, MSB aligned and adjusted colour greyed out. Moving a
    // field would change what those literals say without a compile error.
    int typeIndex = -1;
    int raw = 0, adjusted = 0, displayed = 0, msb = 0, lsb = 0;
    bool adjustedEnabled = false;
    bool operator==(const PanelState&) const = default;
};

// The save dialog is modal and runs inside OnSaveAs or Close, so its answers must be queued with
// ExpectSave or host_ before that call. The test regains control once the dialog has gone.
class SaveAsTest : public ViewTest {
protected:
    // Tests begin with an open, current camera whose session options feed the dialog. The test
    // without a current session undoes this with SetCurrentCamera(0).
    void SetUp() override {
        ViewTest::SetUp();
        OpenCurrentCamera();
    }

    // A snapshot window showing a still frame (mono unless a format is given).
    CFrameChildSnap* StillSnap(const std::string& title, std::uint32_t format = 2) {
        // gtest's ASSERT macros need a void function, so failure is passed back as null and the
        // caller asserts on it. The title matters because the close prompt quotes it and a
        // successful save replaces it with the file name.
        CFrameChildSnap* snap = Snap(200, 150);
        if (snap == nullptr) return nullptr;
        Show(*snap->GetView(), 64, 48, format);
        snap->SetWindowText(title);
        return snap;
    }

    // The save dialog's panel: the child of the system dialog that holds the radios.
    static HWND Panel(HWND dialog) {
        // The panel is looked up by id 0, which is a weak match, so the child counts as the panel
        // once the raw radio is found inside it. Otherwise the result is 0.
        const HWND panel = FindDlgItem(dialog, 0);
        return FindDlgItem(panel, kRadioSaveRaw) != 0 ? panel : 0;
    }
    // Works while the dialog is open, since it reads live controls. The file-type box belongs to
    // the dialog itself, while the radios belong to the panel, hence the two parents.
    PanelState ReadPanel(HWND dialog) {
        const HWND panel = Panel(dialog);
        PanelState s;
        s.typeIndex = driver_.Read(dialog, kFileTypeBox).curSel;
        s.raw = driver_.Read(panel, kRadioSaveRaw).check;
        s.adjusted = driver_.Read(panel, kRadioSaveAdjusted).check;
        s.displayed = driver_.Read(panel, kRadioSaveDisplayed).check;
        s.msb = driver_.Read(panel, kRadioMsbAligned).check;
        s.lsb = driver_.Read(panel, kRadioLsbAligned).check;
        s.adjustedEnabled = driver_.Read(panel, kRadioSaveAdjusted).enabled;
        return s;
    }
    // Expects the save dialog: reads its state into `seen`, clicks the given
    // panel radios, chooses a file type (-1: leave it), then answers `path`
    // (empty: Cancel).
    void ExpectSave(const std::string& path, std::vector<UINT> clicks = {}, int typeIndex = -1,
                    PanelState* seen = nullptr) {
        // The handler runs after ExpectSave has returned, so path, clicks and typeIndex are
        // captured by value. The pointer `seen` is copied too, but the PanelState it points to
        // must outlive the dialog.
        host_.ExpectFileDialog("Save As", [=, this](HWND dialog) {
            // Read before the clicks, so `seen` holds the preselection rather than the state the
            // test is about to create.
            if (seen != nullptr) *seen = ReadPanel(dialog);
            for (UINT id : clicks) EXPECT_TRUE(UserClick(FindDlgItem(Panel(dialog), id)));
            if (typeIndex >= 0)
                EXPECT_TRUE(UserSelect(FindDlgItem(dialog, kFileTypeBox), typeIndex));
            if (path.empty()) {
                PressModalButton(dialog, IDCANCEL);
            } else {
                AnswerFileDialog(dialog, path);
            }
        });
    }
};

// Saves with choices that differ from the defaults, then opens the dialog again to see them
// preselected. A second run that merely showed the defaults would fail.
TEST_F(SaveAsTest, PlainSaveIsOfferedAgainWithItsKindAndAlignment) {
    CFrameChildSnap* snap = StillSnap("Snap 1");
    ASSERT_NE(snap, nullptr);
    // A camera never saved before: as displayed, MSB aligned, TIFF.
    PanelState first;
    // The title check further down expects "first.pgm", the file name without its folder.
    const std::string path = dir_.File("first.pgm");
    ExpectSave(path, {kRadioSaveRaw, kRadioLsbAligned}, 1, &first);
    ASSERT_TRUE(snap->OnSaveAs());
    EXPECT_EQ(first, (PanelState{0, 0, 0, 1, 1, 0, false}));
    EXPECT_EQ(Magic(path), "P2");  // plain grey map
    EXPECT_TRUE(snap->IsSaved());
    EXPECT_EQ(snap->GetWindowText(), "first.pgm");
    // Held by reference, so the checks after the cancelled second dialog see the session's current
    // values, not a copy from the first save.
    const SessionOptions& options = session_->Options();
    // Raw is stored as 1, LSB alignment as a false big-endian flag and the plain map type as 1.
    EXPECT_EQ(options.tiffSaveOption, 1u);
    EXPECT_FALSE(options.tiffBigEndian);
    EXPECT_EQ(options.savedFileType, 1u);

    PanelState second;
    ExpectSave("", {}, -1, &second);
    EXPECT_FALSE(snap->OnSaveAs());
    // Compared with the first panel, the type moved from 0 to 1, the kind from displayed to raw
    // and the alignment from MSB to LSB. Adjusted stays disabled because the frame is mono.
    EXPECT_EQ(second, (PanelState{1, 1, 0, 0, 0, 1, false}));
    // Cancel stores nothing and keeps the title.
    EXPECT_EQ(options.tiffSaveOption, 1u);
    // The title still comes from the first save, because a cancelled dialog must not rename the
    // window.
    EXPECT_EQ(snap->GetWindowText(), "first.pgm");
}

TEST_F(SaveAsTest, WithoutACurrentSessionTheDefaultsShowAndNothingIsStored) {
    // These values are the opposite of the defaults. Had the dialog read this session, it would
    // have shown type 1, raw and LSB instead of the expected type 0, displayed and MSB.
    session_->Options().tiffSaveOption = 1;
    session_->Options().tiffBigEndian = false;
    session_->Options().savedFileType = 1;
    // No camera is current from here on, yet session_ stays readable, so the test can still check
    // that its options were left alone.
    manager_->SetCurrentCamera(0);
    CFrameChildSnap* snap = StillSnap("Snap 1");
    ASSERT_NE(snap, nullptr);
    PanelState seen;
    const std::string path = dir_.File("plain.tif");
    // Alignment and type stay at MSB and TIFF, so a stray store would turn tiffBigEndian true and
    // savedFileType 0, and the checks at the end would notice.
    ExpectSave(path, {kRadioSaveRaw}, -1, &seen);
    ASSERT_TRUE(snap->OnSaveAs());
    EXPECT_EQ(seen, (PanelState{0, 0, 0, 1, 1, 0, false}));
    EXPECT_TRUE(IsTiff(path));
    EXPECT_EQ(session_->Options().tiffSaveOption, 1u);
    EXPECT_FALSE(session_->Options().tiffBigEndian);
    EXPECT_EQ(session_->Options().savedFileType, 1u);
}

// A known extension beats the type chosen in the box, whatever its letter case. The box decides
// when the name has no extension: "d.pgm" with type 0 gives a plain map, and "e" with type 1 does
// too.
TEST_F(SaveAsTest, TheNamesExtensionDecidesTheFileType) {
    struct Case {
        const char* name;
        const char* file;
        int typeIndex;  // chosen in the dialog's box
        bool tiff;
        std::uint32_t fileType;
    };
    const Case cases[] = {
        {"lower-case tif", "a.tif", 0, true, 0},
        {"tiff with the PGM type chosen", "b.tiff", 1, true, 0},
        {"upper-case TIF", "c.TIF", 1, true, 0},
        {"pgm with the TIFF type chosen", "d.pgm", 0, false, 1},
        {"no extension takes the chosen type", "e", 1, false, 1},
    };
    // Taken before the first dialog, so a save that changes the process directory or writes a bare
    // file name there is caught.
    const fs::path cwd = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameChildSnap* snap = StillSnap("Snap");
        ASSERT_NE(snap, nullptr);
        // The type is chosen explicitly in each case, because the session is shared by the loop
        // and the type remembered from the previous case would otherwise be preselected.
        ExpectSave(dir_.File(c.file), {}, c.typeIndex);
        ASSERT_TRUE(snap->OnSaveAs());
        // The written name is taken from the window title rather than from the table, so the case
        // without an extension makes no assumption about the final name.
        const fs::path written = fs::path(dir_.File(snap->GetWindowText()));
        EXPECT_EQ(IsTiff(written), c.tiff) << written;
        EXPECT_EQ(session_->Options().savedFileType, c.fileType);
        // The file is at the chosen path, never in the current directory.
        EXPECT_FALSE(fs::exists(cwd / snap->GetWindowText()));
        EXPECT_EQ(fs::current_path(), cwd);
        // The window is destroyed and its queued messages are handled before the next case opens
        // another one.
        snap->DestroyWindow();
        driver_.DrainQueues();
    }
}

// Mono is format 2 and Bayer is format 4. The frame's format decides both whether the adjusted
// radio is enabled and whether the second file type is PGM or PPM.
TEST_F(SaveAsTest, AdjustedColourIsOfferedForBayerFramesOnly) {
    struct Case {
        const char* name;
        std::uint32_t format;
        bool adjustedEnabled;
        const char* filterSecond;
    };
    const Case cases[] = {
        {"mono", 2, false, "PGM files (*.pgm)"},
        {"Bayer", 4, true, "PPM files (*.ppm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameChildSnap* snap = StillSnap("Snap", c.format);
        ASSERT_NE(snap, nullptr);
        PanelState seen;
        std::vector<std::string> types;
        // A handler of its own is used because ExpectSave doesn't collect the list of types.
        // Capturing by reference works here, since the dialog ends before OnSaveAs returns and the
        // locals are still alive.
        host_.ExpectFileDialog("Save As", [&](HWND dialog) {
            seen = ReadPanel(dialog);
            types = driver_.Read(dialog, kFileTypeBox).items;
            PressModalButton(dialog, IDCANCEL);
        });
        EXPECT_FALSE(snap->OnSaveAs());
        EXPECT_EQ(seen.adjustedEnabled, c.adjustedEnabled);
        EXPECT_EQ(types, (std::vector<std::string>{"TIFF files (*.tif)", c.filterSecond}));
        snap->DestroyWindow();
        driver_.DrainQueues();
    }
}

TEST_F(SaveAsTest, AdjustedColourOfABayerSnapshotIsSavedAndRemembered) {
    CFrameChildSnap* snap = StillSnap("Snap", 4);
    ASSERT_NE(snap, nullptr);
    const std::string path = dir_.File("colour.ppm");
    // The type box is left alone, so the .ppm name alone selects the plain colour map.
    ExpectSave(path, {kRadioSaveAdjusted});
    ASSERT_TRUE(snap->OnSaveAs());
    EXPECT_EQ(Magic(path), "P3");  // plain colour map
    EXPECT_EQ(session_->Options().tiffSaveOption, 2u);
    PanelState again;
    ExpectSave("", {}, -1, &again);
    snap->OnSaveAs();
    // Type 1 is preselected although it was never picked in the box, so the type that the name
    // decided is the one remembered. MSB stays set because its radio wasn't touched.
    EXPECT_EQ(again, (PanelState{1, 0, 1, 0, 1, 0, true}));
}

TEST_F(SaveAsTest, AFileThatCannotBeCreatedLeavesTheWindowUnsaved) {
    CFrameChildSnap* snap = StillSnap("Snap 4");
    ASSERT_NE(snap, nullptr);
    // A folder where the file should go fails for every user.
    const fs::path folder = dir_.File("taken.tif");
    // The folder exists before the dialog opens, which is why the overwrite question appears
    // first. Answering Yes lets the save go on to the write, and that is the step that fails.
    fs::create_directories(folder);
    ExpectSave(folder.string());
    host_.ExpectMessageBox("Save As", "already exists", IDYES);
    host_.ExpectMessageBox("Tessmar", "Error writing to \"taken.tif\".", IDOK);
    EXPECT_FALSE(snap->OnSaveAs());
    EXPECT_FALSE(snap->IsSaved());
    EXPECT_EQ(snap->GetWindowText(), "Snap 4");
    // The failed save must not remove or replace what already stood at the path.
    EXPECT_TRUE(fs::is_directory(folder));
}

// --- Close prompt ------------------------------------------------------------

TEST_F(SaveAsTest, SavedOrNotAskedWindowsCloseWithoutAQuestion) {
    CFrameChildSnap* saved = StillSnap("Snap 1");
    ASSERT_NE(saved, nullptr);
    ExpectSave(dir_.File("saved.tif"));
    ASSERT_TRUE(saved->OnSaveAs());
    // Handles are kept because the window objects can't be used once the windows have closed,
    // while IsWindow still accepts the old handle.
    const HWND savedHwnd = saved->GetHwnd();
    CFrameChildSnap* cancelled = StillSnap("Multiple exposure 1");
    ASSERT_NE(cancelled, nullptr);
    // This window is never saved, so switching the question off is what lets it close silently.
    // The other one closes silently because it was saved.
    cancelled->SetAskToSave(false);
    const HWND cancelledHwnd = cancelled->GetHwnd();
    // The scripted host fails the test on any message box.
    SendMessage(savedHwnd, WM_CLOSE, 0, 0);
    SendMessage(cancelledHwnd, WM_CLOSE, 0, 0);
    driver_.DrainQueues();
    EXPECT_FALSE(IsWindow(savedHwnd));
    EXPECT_FALSE(IsWindow(cancelledHwnd));
}

// Close succeeds after No or after a completed save. Yes followed by a cancelled or failed save
// leaves the window open, unsaved and with its old title.
TEST_F(SaveAsTest, ThePromptsAnswerDecidesWhetherTheWindowCloses) {
    struct Case {
        const char* name;
        int answer;
        std::string file;  // the save dialog's answer after Yes ("" cancels)
        bool folder;       // the chosen name is a folder: the save fails
        bool closed;
    };
    const Case cases[] = {
        {"No closes without saving", IDNO, "", false, true},
        {"Yes and a save closes", IDYES, "kept.tif", false, true},
        {"Yes and Cancel stays open", IDYES, "", false, false},
        {"Yes and a failed save stays open", IDYES, "dir.tif", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameChildSnap* snap = StillSnap("Snap 7");
        ASSERT_NE(snap, nullptr);
        const HWND hwnd = snap->GetHwnd();
        host_.ExpectMessageBox("Tessmar", "Save \"Snap 7\"?", c.answer);
        if (c.answer == IDYES) {
            if (c.folder) {
                // In the failing case the steps run as prompt, save dialog, overwrite question,
                // write error, so two more message boxes must be queued.
                fs::create_directories(dir_.File(c.file));
                host_.ExpectMessageBox("Save As", "already exists", IDYES);
                host_.ExpectMessageBox("Tessmar", "Error writing to", IDOK);
            }
            ExpectSave(c.file.empty() ? "" : dir_.File(c.file));
        }
        EXPECT_EQ(snap->Close(), c.closed);
        driver_.DrainQueues();
        EXPECT_EQ(IsWindow(hwnd), !c.closed);
        // A window that stayed open must be removed before the next case. Its question is switched
        // off first, since the test has no answer queued for another prompt.
        if (!c.closed) {
            EXPECT_FALSE(snap->IsSaved());
            EXPECT_EQ(snap->GetWindowText(), "Snap 7");
            snap->SetAskToSave(false);
            snap->DestroyWindow();
            driver_.DrainQueues();
        }
        // Checked for "kept.tif" alone: two cases have no file name, and "dir.tif" is a folder
        // with no bytes to read.
        if (!c.folder && !c.file.empty()) EXPECT_TRUE(IsTiff(dir_.File(c.file)));
    }
}

TEST_F(SaveAsTest, TheCloseCommandPromptsLikeTheCloseMessage) {
    CFrameChildSnap* snap = StillSnap("Snap 2");
    ASSERT_NE(snap, nullptr);
    const HWND hwnd = snap->GetHwnd();
    EXPECT_TRUE(snap->QueryCommand(kCmdFileClose).enabled);
    EXPECT_TRUE(snap->QueryCommand(kCmdSaveAs).enabled);
    host_.ExpectMessageBox("Tessmar", "Save \"Snap 2\"?", IDNO);
    // Sent to the main window rather than to the child, so the command has to be routed to the
    // active snapshot window before the prompt can appear.
    ASSERT_TRUE(driver_.Command(mainHwnd_, kCmdFileClose));
    driver_.DrainQueues();
    EXPECT_FALSE(IsWindow(hwnd));
}

// The main frame's Exit closes the active child while there is one; a child
// that stays open ends the loop.
std::vector<std::string> CloseActiveChildren(CMDIFrameWnd& frame) {
    // Titles are recorded before the close is tried, so a child that refuses to close is still
    // listed, as the last entry.
    std::vector<std::string> order;
    while (CMDIChildWnd* child = frame.MDIGetActive()) {
        // The handle and the title are taken first because a successful close can invalidate
        // `child`.
        const HWND hwnd = child->GetHwnd();
        order.push_back(child->GetWindowText());
        child->SendMessage(WM_CLOSE);
        // A child that stays open would remain active, and the loop would pick it again without
        // end.
        if (IsWindow(hwnd)) break;
    }
    return order;
}

TEST_F(SaveAsTest, ClosingAllAsksOncePerWindowTheActiveOneFirst) {
    std::vector<CFrameChildSnap*> snaps;
    for (const char* title : {"Snap 1", "Snap 2", "Snap 3"}) {
        snaps.push_back(StillSnap(title));
        ASSERT_NE(snaps.back(), nullptr);
    }
    // Activating the middle window separates the active one from both the first and the last
    // created, so "Snap 2" in front can't come from creation order.
    snaps[1]->MDIActivate();
    driver_.DrainQueues();
    std::vector<std::string> asked;
    // The shorter text matches the prompt of any of the three windows, so the order after the
    // first isn't fixed here. The answer No lets the loop go on.
    for (int i = 0; i < 3; ++i) host_.ExpectMessageBox("Tessmar", "Save \"Snap", IDNO);
    const std::vector<std::string> order = CloseActiveChildren(*main_);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "Snap 2");
    // Seen lists the modal windows that were shown. Three entries for three windows means that
    // none was asked twice.
    for (const ModalWindowInfo& m : host_.Seen()) asked.push_back(m.text);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Save \"Snap 2\"?");
    EXPECT_EQ(main_->MDIGetActive(), nullptr);
}

TEST_F(SaveAsTest, YesThenCancelStopsClosingAll) {
    std::vector<HWND> windows;
    for (const char* title : {"Snap 1", "Snap 2", "Snap 3"}) {
        CFrameChildSnap* snap = StillSnap(title);
        ASSERT_NE(snap, nullptr);
        windows.push_back(snap->GetHwnd());
    }
    // Snap 3 was created last and is therefore the active one. Its cancelled save keeps it open,
    // so the other two are never asked.
    host_.ExpectMessageBox("Tessmar", "Save \"Snap 3\"?", IDYES);
    ExpectSave("");
    const std::vector<std::string> order = CloseActiveChildren(*main_);
    EXPECT_EQ(order, (std::vector<std::string>{"Snap 3"}));
    for (HWND h : windows) EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(IsWindow(mainHwnd_));
    // The three unsaved windows are still open when the test body ends, so their question is
    // switched off before they are torn down.
    for (HWND h : windows) {
        static_cast<CFrameChildSnap*>(Window::FromHandle(h))->SetAskToSave(false);
    }
}

}  // namespace
}  // namespace orva::capture::testing
