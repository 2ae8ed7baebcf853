// File open and save dialogs. The system dialog is a window of the library
// with a file-name box (1152), the file-type box (1136), OK and Cancel; the
// host answers it (tests: a script that may look at the panel and click, then
// answers a path or Cancel). The CFileDialog object itself is the dialog's
// panel: a child window of the system dialog, from the child template when
// one is enabled, so its OnInitDialog and message map run as the panel's.
//
// Rules:
// - A name without an extension gets the chosen filter's extension, else the
//   default extension.
// - A relative name is taken in the dialog's folder (the initial folder, else
//   the folder of the initial file name, else the home folder): the process's
//   current directory is never read or changed.
// - Path-must-exist refuses a name in a missing folder, file-must-exist a
//   missing file, each with a message; the overwrite prompt asks whether an
//   existing file is replaced. A refused name keeps the dialog open.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"

namespace orva::ui {

inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x40;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_EXPLORER = 0x80000;

// Controls of the system dialog.
inline constexpr UINT kFileTypeBox = 1136;
inline constexpr UINT kFileNameBox = 1152;

// What the dialog is asked for and what it answers.
struct OpenFileName {
    DWORD flags = 0;
    int filterIndex = 1;             // 1-based entry of the filter
    const Module* module = nullptr;  // where the child template is (null: the resource module)
    UINT templateId = 0;             // the child template, with OFN_ENABLETEMPLATE
    std::string initialDir;
    std::string title;  // the dialog's caption; empty: "Open" or "Save As"
};

struct FileDialogRequest;

class ORVA_UI_API CFileDialog : public Dialog {
public:
    // `filter`: pairs of description and pattern separated by '|', ended by
    // "||" ("TIFF files (*.tif)|*.TIF|PGM files (*.pgm)|*.PGM||").
    CFileDialog(bool openFileDialog, std::string defExt = {}, std::string fileName = {},
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                const std::string& filter = {}, Window* parent = nullptr);
    ~CFileDialog() override;

    OpenFileName& GetOFN() { return ofn_; }
    const OpenFileName& GetOFN() const { return ofn_; }

    // Runs the system dialog; IDOK with a chosen file, else IDCANCEL.
    virtual INT_PTR DoModal();

    // After IDOK: the full path, the name with its extension, the extension
    // (without the dot) and the name without it.
    std::string GetPathName() const { return path_; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFileTitle() const;
    bool IsOpenDialog() const { return open_; }

    // The filter's entries (description, pattern).
    const std::vector<std::pair<std::string, std::string>>& Filters() const { return filters_; }

private:
    friend class FileDialogFrame;
    friend bool DescribeFileDialog(HWND dialog, FileDialogRequest& out);
    bool CreatePanel(Dialog& frame);
    // Checks and completes the name the user gave; false keeps the dialog open.
    // `confirmed`: a path the user agreed to replace already.
    bool Accept(Dialog& frame, const std::string& typed, const std::string& confirmed);
    std::string Folder() const;

    const bool open_;
    const std::string defExt_;
    const std::string fileName_;
    Window* parentWindow_;
    OpenFileName ofn_;
    std::vector<std::pair<std::string, std::string>> filters_;
    DialogTemplate panel_;
    std::string path_;
};

// Answers the file dialog `dialog` with `path` as if the user typed it and
// pressed OK; any thread. Cancel is PressModalButton(dialog, IDCANCEL).
ORVA_UI_API bool AnswerFileDialog(HWND dialog, const std::string& path);

// --- For a native file dialog ------------------------------------------------

// A radio button of the dialog's panel.
struct FileDialogRadio {
    HWND hwnd = 0;
    std::string text;
    bool checked = false;
    bool groupStart = false;  // WS_GROUP: a new group begins here
    std::string label;        // the panel's text before the group (its group box or static)
};

// What a file dialog asks, as a native dialog shows it.
struct FileDialogRequest {
    bool open = true;
    std::string title;
    std::string defaultExtension;
    std::string fileName;
    std::string folder;  // where relative names are taken
    DWORD flags = 0;
    int filterIndex = 1;
    std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
    std::vector<FileDialogRadio> radios;                       // as the panel set them
};

// Describes the open file dialog `dialog` (its owner thread); false for other windows.
ORVA_UI_API bool DescribeFileDialog(HWND dialog, FileDialogRequest& out);

// How the user left a native file dialog.
struct FileDialogAnswer {
    std::string path;
    int filterIndex = 1;
    std::vector<HWND> checkedRadios;  // the panel's radio buttons the user left checked
    bool overwriteConfirmed = false;  // the user agreed to replace `path` already
};

// Plays the answer on the dialog (its owner thread): the panel's radio
// buttons the user changed are clicked, the chosen filter is selected, then
// the path goes in with OK, so the program reads the panel as after its own
// clicks. True when the dialog ended; false when it refused the name (with
// its message) and stays open.
ORVA_UI_API bool AcceptFileDialog(HWND dialog, const FileDialogAnswer& answer);

}  // namespace orva::ui
