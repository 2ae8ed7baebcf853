/*
 * Builds an open or save dialog from two nested dialogs: FileDialogFrame supplies the name box,
 * type list and buttons, and CFileDialog itself becomes a child panel below them. DoModal runs a
 * frame on the stack; its OnInitDialog fills the controls and creates the panel, and its OnOK lets
 * Accept turn the typed text into path_. Both share the owner's options, including the chosen
 * filter index. A host can read the state with DescribeFileDialog and answer through
 * AcceptFileDialog or AnswerFileDialog, which issue the same OK command as a click.
 */
#include "platform/ui/file_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/messaging.h"

namespace orva::ui {

namespace fs = std::filesystem;

namespace {

// Splits description and pattern pairs: "Text|*.txt|All|*.*||" gives five parts, the last one
// empty, and two pairs. A description left without a pattern is dropped.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : filter) {
        if (ch == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) parts.push_back(part);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // the closing "||"
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension a pattern names ("*.TIF;*.TIFF" gives "tif"); empty for
// wildcards ("*.*").
std::string PatternExtension(const std::string& pattern) {
    const std::string first = pattern.substr(0, pattern.find(';'));
    if (first.rfind("*.", 0) != 0) return {};
    const std::string ext = first.substr(2);
    if (ext.empty() || ext.find_first_of("*?") != std::string::npos) return {};
    return Lower(ext);
}

// The system dialog's own controls, in dialog units; the panel goes below.
constexpr int kFrameWidth = 300;
constexpr int kFrameHeight = 60;

// title: the caller's caption, else the kind's.
DialogTemplate FrameTemplate(bool open, const std::string& title) {
    // WS_VISIBLE is absent from the frame's own style, so creation leaves it hidden. The type box
    // is 100 units high in a 60-unit frame because a combo box's height includes its drop-down
    // list.
    return DialogTemplate{
        !title.empty() ? title
        : open         ? "Open"
                       : "Save As",
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
        0,
        FontDesc{"MS Shell Dlg", 8, 400},
        0,
        0,
        kFrameWidth,
        kFrameHeight,
        {{IDC_STATIC, WindowKind::Static, "File &name:", WS_VISIBLE, 5, 7, 60, 8},
         {kFileNameBox, WindowKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 70, 5, 160,
          12},
         {IDC_STATIC, WindowKind::Static, open ? "Files of &type:" : "Save as &type:", WS_VISIBLE,
          5, 25, 60, 8},
         {kFileTypeBox, WindowKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 70,
          23, 160, 100},
         {IDOK, WindowKind::Button, open ? "&Open" : "&Save",
          WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 240, 5, 50, 14},
         {IDCANCEL, WindowKind::Button, "Cancel", WS_VISIBLE | WS_TABSTOP, 240, 23, 50, 14}}};
}

}  // namespace

// The system dialog around the panel.
class FileDialogFrame final : public Dialog {
public:
    explicit FileDialogFrame(CFileDialog& owner, HWND parent)
        : owner_(owner), template_(FrameTemplate(owner.IsOpenDialog(), owner.GetOFN().title)) {
        // The base class keeps only the pointer, so the template is a member that lives as long as
        // the frame. It is built in the initialiser list, before this call.
        SetTemplate(&template_);
        SetParentHwnd(parent);
    }

    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        auto* types = static_cast<ComboBox*>(GetDlgItem(kFileTypeBox));
        for (const auto& [description, pattern] : owner_.Filters()) types->AddString(description);
        OpenFileName& ofn = owner_.GetOFN();
        // filterIndex counts from 1 and the combo box from 0. An index out of range is reset to 1
        // in the owner's own options, so Accept later reads the corrected value.
        if (ofn.filterIndex < 1 || ofn.filterIndex > static_cast<int>(owner_.Filters().size())) {
            ofn.filterIndex = 1;
        }
        types->SetCurSel(ofn.filterIndex - 1);
        SetDlgItemText(kFileNameBox, owner_.fileName_);
        return owner_.CreatePanel(*this);
    }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LoWord(wParam) == kFileTypeBox && HiWord(wParam) == CBN_SELENDOK) {
            const int sel = static_cast<ComboBox*>(GetDlgItem(kFileTypeBox))->GetCurSel();
            if (sel >= 0) owner_.GetOFN().filterIndex = sel + 1;
            return true;
        }
        return Dialog::OnCommand(wParam, lParam);
    }

    void OnOK() override {
        const bool accepted = owner_.Accept(*this, GetDlgItemText(kFileNameBox), confirmed_);
        // An agreement to replace a file counts for one attempt only, so a later OK with the same
        // name asks again. After a refusal the dialog stays open.
        confirmed_.clear();
        if (accepted) EndDialog(IDOK);
    }

    CFileDialog& Owner() const { return owner_; }
    // A path the user has agreed to replace already (a native dialog asked).
    void SetConfirmed(const std::string& path) { confirmed_ = path; }

protected:
    ModalWindowInfo DescribeModal() const override {
        ModalWindowInfo info = Dialog::DescribeModal();
        info.kind = ModalKind::FileDialog;
        info.text = GetDlgItemText(kFileNameBox);
        info.buttons = {IDOK, IDCANCEL};
        info.defaultButton = IDOK;
        info.cancelButton = IDCANCEL;
        return info;
    }

private:
    CFileDialog& owner_;
    const DialogTemplate template_;
    std::string confirmed_;
};

CFileDialog::CFileDialog(bool openFileDialog, std::string defExt, std::string fileName, DWORD flags,
                         const std::string& filter, Window* parent)
    : open_(openFileDialog),
      defExt_(std::move(defExt)),
      fileName_(std::move(fileName)),
      parentWindow_(parent),
      filters_(ParseFilter(filter)) {
    ofn_.flags = flags | OFN_EXPLORER;
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
    // Cleared first so that after a cancelled run GetFileName and its siblings return empty text
    // instead of the previous choice.
    path_.clear();
    FileDialogFrame frame(*this, parentWindow_ != nullptr ? parentWindow_->GetHwnd() : 0);
    const INT_PTR result = frame.DoModal();
    // A frame that could not be created returns -1, which callers see as a cancel.
    return result == IDOK ? IDOK : IDCANCEL;
}

bool CFileDialog::CreatePanel(Dialog& frame) {
    const DialogTemplate* child = nullptr;
    if ((ofn_.flags & OFN_ENABLETEMPLATE) != 0 && ofn_.templateId != 0) {
        const Module& module = ofn_.module != nullptr ? *ofn_.module : ResourceModule();
        child = module.FindDialog(ofn_.templateId);
        if (child == nullptr) return false;
    }
    // A copy is taken because the panel's style and position are changed below, and CreateIndirect
    // keeps a pointer to it. Without a custom template the panel has no controls, but its window
    // is still created.
    panel_ = child != nullptr ? *child : DialogTemplate{};
    panel_.caption.clear();
    panel_.style = (panel_.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD | WS_VISIBLE;
    panel_.x = 0;
    panel_.y = kFrameHeight;
    // The system dialog grows by the panel's height.
    const Rect r = frame.GetWindowRect();
    frame.MoveWindow(Rect{r.left, r.top, r.right, r.bottom + DialogUnitsToPixelsY(panel_.cy)});
    return CreateIndirect(panel_, &frame);
}

std::string CFileDialog::Folder() const {
    // Tried in order: the initial directory, the folder of an absolute preset name, HOME, then the
    // root. A bare name such as "scan.tif" says nothing about a folder and falls through to HOME.
    if (!ofn_.initialDir.empty()) return ofn_.initialDir;
    const fs::path initial(fileName_);
    if (initial.is_absolute() && initial.has_parent_path()) return initial.parent_path().string();
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? home : "/";
}

bool CFileDialog::Accept(Dialog& frame, const std::string& typed, const std::string& confirmed) {
    if (typed.empty()) return false;
    fs::path path(typed);
    if (path.is_relative()) path = fs::path(Folder()) / path;
    // Normalised by text alone, without reading the disk: "/data/in/../out/a.txt" becomes
    // "/data/out/a.txt". Input ending in a slash, such as "sub/", has no file name and is refused.
    path = path.lexically_normal();
    if (!path.has_filename()) return false;
    if (!path.has_extension()) {
        std::string ext;
        if (ofn_.filterIndex >= 1 && ofn_.filterIndex <= static_cast<int>(filters_.size())) {
            // With "*.TIF;*.TIFF" selected, "scan" becomes "scan.tif"; for "*.*" the default
            // extension is used, if there is one. It is added before the checks below, so they
            // test the final name.
            ext = PatternExtension(filters_[static_cast<std::size_t>(ofn_.filterIndex - 1)].second);
        }
        if (ext.empty()) ext = defExt_;
        if (!ext.empty()) path += "." + ext;
    }
    const std::string caption = frame.GetWindowText();
    // Passing ec selects the overloads that report errors through it instead of throwing; a path
    // that cannot be examined then counts as absent.
    std::error_code ec;
    if ((ofn_.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 &&
        !fs::is_directory(path.parent_path(), ec)) {
        MessageBox(
            frame.GetHwnd(),
            path.parent_path().string() + "\nPath does not exist.\nCheck the path and try again.",
            caption, MB_OK | MB_ICONWARNING);
        return false;
    }
    const bool exists = fs::exists(path, ec);
    if ((ofn_.flags & OFN_FILEMUSTEXIST) != 0 && !exists) {
        MessageBox(
            frame.GetHwnd(),
            path.filename().string() + "\nFile not found.\nCheck the file name and try again.",
            caption, MB_OK | MB_ICONWARNING);
        return false;
    }
    // Compared with the finished path, extension included: an agreement for "/out/a" does not
    // cover "/out/a.txt", and the question is asked.
    const bool agreed = !confirmed.empty() && fs::path(confirmed).lexically_normal() == path;
    if (!open_ && exists && (ofn_.flags & OFN_OVERWRITEPROMPT) != 0 && !agreed &&
        MessageBox(frame.GetHwnd(),
                   path.filename().string() + " already exists.\nDo you want to replace it?",
                   caption, MB_YESNO | MB_ICONWARNING) != IDYES) {
        return false;
    }
    path_ = path.string();
    return true;
}

std::string CFileDialog::GetFileName() const { return fs::path(path_).filename().string(); }

std::string CFileDialog::GetFileExt() const {
    const std::string ext = fs::path(path_).extension().string();
    // extension() includes the dot, which is cut off: "a.tar.gz" gives "gz".
    return ext.empty() ? ext : ext.substr(1);
}

std::string CFileDialog::GetFileTitle() const { return fs::path(path_).stem().string(); }

bool AnswerFileDialog(HWND dialog, const std::string& path) {
    const ThreadId thread = GetWindowThreadId(dialog);
    return thread != 0 && PostTask(thread, [dialog, path] {
               // The dialog may have closed before the task runs, so it is looked up by handle
               // again. A true result means only that the task was queued, not that the path was
               // accepted.
               if (Window* w = Window::FromHandle(dialog)) {
                   w->SetDlgItemText(kFileNameBox, path);
                   w->PostMessage(WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
               }
           });
}

}  // namespace orva::ui

namespace orva::ui {

bool DescribeFileDialog(HWND dialog, FileDialogRequest& out) {
    auto* frame = dynamic_cast<FileDialogFrame*>(Window::FromHandle(dialog));
    if (frame == nullptr) return false;
    const CFileDialog& d = frame->Owner();
    out = FileDialogRequest{};
    out.open = d.open_;
    out.title = frame->GetWindowText();
    out.defaultExtension = d.defExt_;
    out.fileName = d.fileName_;
    out.folder = d.Folder();
    out.flags = d.ofn_.flags;
    out.filterIndex = d.ofn_.filterIndex;
    out.filters = d.filters_;
    if (d.GetHwnd() == 0) return true;
    std::string label;
    for (const DialogItem& item : d.panel_.items) {
        const DWORD type = item.style & BS_TYPEMASK;
        const bool radio = item.kind == WindowKind::Button &&
                           (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
        if (!radio) {
            // The latest static text or group box title names the group that follows. With
            // "Format", then radio buttons A (WS_GROUP) and B, A gets the label "Format" and B an
            // empty one.
            if (item.kind == WindowKind::Static ||
                (item.kind == WindowKind::Button && type == BS_GROUPBOX)) {
                label = item.text;
            }
            continue;
        }
        FileDialogRadio r;
        r.hwnd = d.GetDlgItemHwnd(item.id);
        if (r.hwnd == 0) continue;
        r.text = item.text;
        r.checked = d.IsDlgButtonChecked(item.id) != 0;
        r.groupStart = (item.style & WS_GROUP) != 0 || out.radios.empty();
        r.label = r.groupStart ? label : std::string();
        out.radios.push_back(r);
    }
    return true;
}

bool AcceptFileDialog(HWND dialog, const FileDialogAnswer& answer) {
    auto* frame = dynamic_cast<FileDialogFrame*>(Window::FromHandle(dialog));
    if (frame == nullptr) return false;
    FileDialogRequest now;
    DescribeFileDialog(dialog, now);
    for (const FileDialogRadio& r : now.radios) {
        const bool wanted = std::find(answer.checkedRadios.begin(), answer.checkedRadios.end(),
                                      r.hwnd) != answer.checkedRadios.end();
        // Clicked instead of set, so that the panel can react as it would to a user. Buttons
        // already checked are left alone.
        if (wanted && !r.checked) UserClick(r.hwnd);
    }
    // Chosen before OK is sent, because Accept takes a missing extension from the selected filter.
    if (answer.filterIndex != now.filterIndex) {
        UserSelect(frame->GetDlgItemHwnd(kFileTypeBox), answer.filterIndex - 1);
    }
    frame->SetDlgItemText(kFileNameBox, answer.path);
    if (answer.overwriteConfirmed) frame->SetConfirmed(answer.path);
    // Sent, not posted: OnOK and its checks have finished when this returns. If the path was
    // refused, the loop is still running and the result is false.
    frame->SendMessage(WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
    return !frame->InModalLoop();
}

}  // namespace orva::ui
