/*
 * Adds a panel of save choices to the system file dialog and holds the result in public members
 * for the caller. DoModal hooks the panel in, OnInitDialog presets it from the current session's
 * options, and OnRadio then follows the user's clicks. The members are kept current throughout, so
 * the buttons need not be read back when the dialog closes.
 */
#include "capture/frames/file_dialog_save.h"

#include <memory>

#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls.h"

namespace orva::capture {

namespace {

// The session's save option: 1 raw data, 2 adjusted colour, 3 as displayed.
struct SaveOptionRow {
    // The session counts its options from 1 and m_kind from 0, so option 2 pairs with kind 1.
    std::uint32_t option;
    ui::UINT check;
    // Buttons to clear when this row is chosen; a 0 marks an empty slot.
    ui::UINT uncheck[2];
    std::uint32_t kind;
};
constexpr SaveOptionRow kSaveOptions[] = {
    {1, kRadioSaveRaw, {kRadioSaveDisplayed, 0}, 0},
    {2, kRadioSaveAdjusted, {kRadioSaveRaw, kRadioSaveDisplayed}, 1},
    {3, kRadioSaveDisplayed, {kRadioSaveRaw, 0}, 2},
};

}  // namespace

// Each range needs its lower id first and no foreign ids in between: 1055 to 1057, then 1120 to
// 1121.
ORVA_BEGIN_MESSAGE_MAP(CFileDialogSave, ui::CFileDialog)
ui::OnCommandRangeEntry<&CFileDialogSave::OnRadio>(kRadioSaveRaw, kRadioSaveDisplayed),
    ui::OnCommandRangeEntry<&CFileDialogSave::OnRadio>(kRadioLsbAligned, kRadioMsbAligned),
    ORVA_END_MESSAGE_MAP()

        CFileDialogSave::CFileDialogSave(bool openFileDialog, std::string defExt,
                                         std::string fileName, ui::DWORD flags,
                                         const std::string& filter, ui::Window* parent)
    : ui::CFileDialog(openFileDialog, std::move(defExt), std::move(fileName), flags, filter,
                      parent) {}

ui::INT_PTR CFileDialogSave::DoModal() {
    // The template must be in place before the base class runs the dialog. Flags given to the
    // constructor are kept, since the new ones are only added.
    ui::OpenFileName& ofn = GetOFN();
    ofn.module = &CaptureModule();
    ofn.templateId = kSavePanelTemplate;
    ofn.flags |= ui::OFN_EXPLORER | ui::OFN_ENABLETEMPLATE;
    return ui::CFileDialog::DoModal();
}

bool CFileDialogSave::OnInitDialog() {
    const bool result = ui::CFileDialog::OnInitDialog();
    if (m_adjustedAllowed == 0) {
        if (ui::Window* adjusted = GetDlgItem(kRadioSaveAdjusted)) adjusted->EnableWindow(false);
    }
    // Defaults for when there is no session, and for a save option that matches no row below.
    CheckDlgButton(kRadioMsbAligned, 1);
    CheckDlgButton(kRadioSaveDisplayed, 1);
    m_msbAlign = 1;
    m_kind = 2;
    CCameraManager* manager = CCameraManager::Instance();
    const auto session =
        manager != nullptr ? manager->FindSession(manager->CurrentSessionId()) : nullptr;
    if (!session) return result;
    const SessionOptions& options = session->Options();
    for (const SaveOptionRow& row : kSaveOptions) {
        if (row.option != options.tiffSaveOption) continue;
        // The default button is already checked, so it has to be cleared by hand. Option 1 checks
        // raw data, clears "as displayed" and sets m_kind to 0.
        CheckDlgButton(row.check, 1);
        for (ui::UINT id : row.uncheck) {
            if (id != 0) CheckDlgButton(id, 0);
        }
        m_kind = row.kind;
    }
    m_msbAlign = options.tiffBigEndian ? 1 : 0;
    // The two buttons get opposite values, so exactly one of the pair is checked.
    CheckDlgButton(kRadioMsbAligned, m_msbAlign);
    CheckDlgButton(kRadioLsbAligned, 1 - m_msbAlign);
    // The file type is chosen in the system dialog's own box, as if the user
    // had picked it, so that the dialog takes its filter.
    if (options.savedFileType <= 1) {
        // The panel sits inside the system dialog, so the file-type box is looked up through the
        // parent. Without a parent or a combo box there, the preselection is skipped.
        ui::Window* system = GetParent();
        auto* types = system != nullptr
                          ? dynamic_cast<ui::ComboBox*>(system->GetDlgItem(ui::kFileTypeBox))
                          : nullptr;
        if (types != nullptr) {
            types->SetCurSel(static_cast<int>(options.savedFileType));
            system->SendMessage(ui::WM_COMMAND, ui::MakeWParam(ui::kFileTypeBox, ui::CBN_SELENDOK),
                                static_cast<ui::LPARAM>(types->GetHwnd()));
        }
    }
    return result;
}

void CFileDialogSave::OnRadio(ui::UINT id) {
    // Kind and alignment are independent choices; a click changes one and leaves the other alone.
    switch (id) {
        case kRadioSaveRaw:
            m_kind = 0;
            break;
        case kRadioSaveAdjusted:
            m_kind = 1;
            break;
        case kRadioSaveDisplayed:
            m_kind = 2;
            break;
        case kRadioLsbAligned:
            m_msbAlign = 0;
            break;
        case kRadioMsbAligned:
            m_msbAlign = 1;
            break;
        default:
            break;
    }
}

}  // namespace orva::capture
