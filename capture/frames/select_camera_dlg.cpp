/*
 * Lets the user pick one of the cameras that are not open, and skips the question when there is no
 * choice to make. The cameras are listed while the window is being created; with fewer than two
 * free ones the creation is refused and no dialog appears. Otherwise OnInitDialog fills the list
 * box from the same items, and OK or a double click stores the camera chosen. Callers therefore
 * have to look at selected and selectedId, since a refused window can still mean a selection.
 */
#include "capture/frames/select_camera_dlg.h"

#include <cstdio>
#include <utility>

#include "capture/capture_module.h"
#include "platform/ui/constants.h"

namespace orva::capture {

namespace {

const ui::DialogTemplate kSelectCamera{
    "Select Camera",
    ui::WS_POPUP | ui::WS_CAPTION | ui::DS_MODALFRAME | ui::DS_SETFONT,
    0,
    ui::FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    217,
    90,
    {{ui::IDOK, ui::WindowKind::Button, "OK",
      ui::BS_DEFPUSHBUTTON | ui::WS_VISIBLE | ui::WS_TABSTOP, 160, 7, 50, 14},
     {kIdcCameraList, ui::WindowKind::ListBox, "",
      ui::LBS_NOTIFY | ui::LBS_SORT | ui::LBS_NOINTEGRALHEIGHT | ui::WS_VISIBLE | ui::WS_TABSTOP, 7,
      7, 145, 76}}};
const ui::DialogRegistration kSelectCameraRegistration{CaptureModule(), kIddSelectCamera,
                                                       kSelectCamera};

// The search window: no class of its own; Cancel or the close box hides it.
const ui::DialogTemplate kSearching{
    "Tessmar",
    ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::DS_MODALFRAME | ui::DS_SETFONT,
    0,
    ui::FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    182,
    46,
    {{0, ui::WindowKind::Static, "Searching for cameras...", ui::SS_LEFT | ui::WS_VISIBLE, 7, 7,
      110, 8},
     {kIdcSearchCountdown, ui::WindowKind::Static, "", ui::SS_LEFT | ui::WS_VISIBLE, 7, 24, 110, 8},
     {ui::IDCANCEL, ui::WindowKind::Button, "Cancel",
      ui::BS_DEFPUSHBUTTON | ui::WS_VISIBLE | ui::WS_TABSTOP, 125, 7, 50, 14}}};
const ui::DialogRegistration kSearchingRegistration{CaptureModule(), kIddSearching, kSearching};

constexpr std::pair<std::uint32_t, const char*> kModelLabels[] = {
    {1, "PradnikPa/Aldren"}, {2, "Kelvoy"},    {3, "Aldren Kg"}, {6, "Aldren Kg"}, {4, "Sabrel"},
    {7, "Sabrel"},           {5, "Aldren Ka"}, {8, "Vantrel"},   {11, "Ostrevo"}};

}  // namespace

const char* CameraModelLabel(std::uint32_t cameraType) {
    for (const auto& [type, label] : kModelLabels)
        if (type == cameraType) return label;
    // An unknown type gives an empty string and not null, so the result can be formatted directly.
    return "";
}

CSelectCameraDlg::CSelectCameraDlg(ui::Window* parent)
    : ui::Dialog(CaptureModule(), kIddSelectCamera, parent) {}

ui::LRESULT CSelectCameraDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Returning -1 from WM_CREATE makes the window creation fail.
    if (message == ui::WM_CREATE && !ListAndDecide()) return -1;
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

// True only when at least two cameras are free. A failed listing or no free camera leaves selected
// false; a single free camera is selected here without asking.
bool CSelectCameraDlg::ListAndDecide() {
    count = kListCapacity;
    listResult = Orva_ListCameras(items.data(), &count);
    selected = false;
    if (listResult != cverrSuccess) return false;
    // Keeps the loops within the entries that were asked for, should the call report a larger
    // number.
    if (count > kListCapacity) count = kListCapacity;
    std::uint32_t free = 0;
    const Orva_CamListItem* only = nullptr;
    for (std::uint32_t i = 0; i < count; ++i)
        if (items[i].isOpen == 0) {
            ++free;
            only = &items[i];
        }
    if (free == 0) return false;
    if (free == 1) {
        selectedId = only->cameraId;
        selected = true;
        return false;
    }
    return true;
}

bool CSelectCameraDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    list_.SubclassDlgItem(kIdcCameraList, this);
    list_.ResetContent();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (items[i].isOpen != 0) continue;
        char line[96];
        std::snprintf(line, sizeof line, "%s (ID %u)", CameraModelLabel(items[i].cameraType),
                      items[i].uniqueId);
        const int index = list_.AddString(line);
        // The list box sorts its lines, so a line's index says nothing about its place in items;
        // the camera ID travels with the line instead.
        list_.SetItemData(index, items[i].cameraId);
    }
    // Preselects the first line in sorted order, so OK works at once.
    list_.SetCurSel(0);
    return true;
}

void CSelectCameraDlg::OnOK() {
    const int index = list_.GetCurSel();
    // Without a selected line the dialog stays open.
    if (index < 0) return;
    selectedId = static_cast<std::uint32_t>(list_.GetItemData(index));
    selected = true;
    EndDialog(ui::IDOK);
}

bool CSelectCameraDlg::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    // The low word holds the control's ID, the high word its notification code.
    const auto id = static_cast<ui::UINT>(wParam & 0xFFFF);
    const auto code = static_cast<ui::UINT>((wParam >> 16) & 0xFFFF);
    if (code == ui::LBN_DBLCLK && id == kIdcCameraList) {
        OnOK();
        return true;
    }
    return ui::Dialog::OnCommand(wParam, lParam);
}

}  // namespace orva::capture
