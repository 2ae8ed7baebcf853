// The Advanced page and its template (132): trigger, readout speed and port,
// clearing, colour filter, shutter and sync output lists, the Bayer
// interpolation, the fan and the shutter delays.
#include <limits>
#include <span>

#include "capture/camctl/cam_controls.h"
#include "capture/camctl/temperature.h"
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"
#include "capture/display/image_doc.h"
#include "platform/ui/controls.h"

namespace orva::capture {

using namespace ui;

namespace {

// One choice of a list: the number kept as item data and the text shown for it. Items() also
// borrows the type for the fan labels, where the number is a control id.
struct Entry {
    std::uint32_t value;
    const char* text;
};

// For lists filled from the camera's own table, these entries only supply names: the camera
// decides which appear and in what order. A value without an entry, such as 5 here, is left out of
// the list.
constexpr Entry kTriggers[] = {{0, "Internal"},           {1, "External Edge-Hi"},
                               {2, "External Edge-Low"},  {3, "External Pulse-Hi"},
                               {4, "External Pulse-Low"}, {6, "External Strobe-Hi"},
                               {7, "External Strobe-Low"}};
constexpr Entry kSpeeds[] = {
    {0, "20 MHz"}, {1, "10 MHz"}, {2, "5 MHz"}, {3, "2.5 MHz"}, {4, "1 MHz"}};
constexpr Entry kPorts[] = {{0, "Normal"}, {1, "EM"}};
constexpr Entry kClearing[] = {{0, "Pre-Frame Clearing"}, {1, "Non-Clearing"}};
// This order is the order on screen and differs from the numbers, so a selection has to be found
// by item data, not by position.
constexpr Entry kInterpolations[] = {
    {2, "Fast"}, {1, "Average"}, {3, "BiCubic"}, {4, "BiCubic - Optimized"}};
constexpr Entry kFilters[] = {
    {0, "Red (longest filter life)"}, {1, "Green"}, {2, "Dark"}, {3, "Blue"}};
constexpr Entry kShutters[] = {{0, "Automatic"}, {1, "Close"}, {2, "Open"}};
constexpr Entry kSyncs[] = {{1, "Expose"}, {0, "Trigger Mask"}};
// Indexed directly by the speed value, so the order must follow the numbers of kSpeeds: 3 gives
// "2.5MHz".
constexpr const char* kActualTexts[] = {"20MHz", "10MHz", "5MHz", "2.5MHz", "1MHz"};
// Bounds the speed table in both OnReadout and UpdateControls. The two must agree, as the list's
// item data are indexes into that table.
constexpr std::size_t kMaxSpeeds = 5;
constexpr std::uint32_t kFullFan = 4;
constexpr std::uint32_t kEmPort = 1;
constexpr auto kOpenDelayInfo = static_cast<Orva_Info>(35);

// Returns null for an unknown value, which callers take as a reason to skip the item.
const char* TextOf(std::span<const Entry> entries, std::uint32_t value) {
    for (const Entry& e : entries) {
        if (e.value == value) return e.text;
    }
    return nullptr;
}

constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;

// Lays the page out from top to bottom with a running y. The eight list rows start at 7 and step
// by 16, so the fan row lands at 135, its labels at 150 and the two delay rows at 163 and 179.
std::vector<DialogItem> Items() {
    struct ListRow {
        const char* caption;
        UINT id;
    };
    const ListRow rows[] = {{"Trigger Mode", kAdvTrigger},
                            {"Desired Readout Speed", kAdvReadout},
                            {"Readout Port", kAdvPort},
                            {"Clearing Mode", kAdvClearing},
                            {"Bayer Interpolation", kAdvInterpolation},
                            {"Color filter state", kAdvFilter},
                            {"Shutter mode", kAdvShutter},
                            {"SyncB Out", kAdvSync}};
    std::vector<DialogItem> items;
    int y = 7;
    for (const ListRow& r : rows) {
        items.push_back({IDC_STATIC, WindowKind::Static, r.caption, kLabel, 7, y + 2, 85, 8});
        items.push_back({r.id, WindowKind::ComboBox, "", kList, 95, y, 100, 80});
        y += 16;
    }
    // These two positions are fixed, not derived from y: they sit beside the readout row, the
    // second one, at y 23. Reordering the rows means moving them by hand.
    items.push_back({IDC_STATIC, WindowKind::Static, "Actual Readout", kLabel, 200, 25, 50, 8});
    items.push_back({kAdvActualReadout, WindowKind::Static, "", kLabel, 200, 35, 50, 8});
    items.push_back({IDC_STATIC, WindowKind::Static, "Fan Speed", kLabel, 7, y + 4, 85, 8});
    items.push_back({kAdvFan, WindowKind::Trackbar, "", WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, 95,
                     y, 100, 14});
    // The ids 1158 to 1161 are repeated in UpdateControls, which enables the labels together with
    // the slider. They start at x 95, 121, 147 and 173, under the slider.
    const Entry fanLabels[] = {{1158, "1/4"}, {1159, "1/2"}, {1160, "3/4"}, {1161, "Full"}};
    int x = 95;
    for (const Entry& f : fanLabels) {
        items.push_back({f.value, WindowKind::Static, f.text, kLabel, x, y + 15, 22, 8});
        x += 26;
    }
    y += 28;
    items.push_back(
        {IDC_STATIC, WindowKind::Static, "Shutter Open Delay", kLabel, 7, y + 2, 85, 8});
    items.push_back(
        {kAdvOpenDelay, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 95, y, 40, 12});
    y += 16;
    items.push_back(
        {IDC_STATIC, WindowKind::Static, "Shutter Close Delay", kLabel, 7, y + 2, 85, 8});
    items.push_back(
        {kAdvCloseDelay, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 95, y, 40, 12});
    items.push_back({kAdvDefaults, WindowKind::Button, "Restore Defaults",
                     WS_VISIBLE | WS_DISABLED | WS_TABSTOP, 170, y, 70, 14});
    return items;
}

}  // namespace

const DialogTemplate kCamAdvancedTemplate = PageTemplate("Advanced", 250, 230, Items());

ORVA_BEGIN_MESSAGE_MAP(CCamctlAdvanced, CCamctl)
OnControlEntry<&CCamctlAdvanced::OnTrigger>(CBN_SELCHANGE, kAdvTrigger),
    OnControlEntry<&CCamctlAdvanced::OnReadout>(CBN_SELCHANGE, kAdvReadout),
    OnControlEntry<&CCamctlAdvanced::OnPort>(CBN_SELCHANGE, kAdvPort),
    OnControlEntry<&CCamctlAdvanced::OnClearing>(CBN_SELCHANGE, kAdvClearing),
    OnControlEntry<&CCamctlAdvanced::OnInterpolation>(CBN_SELCHANGE, kAdvInterpolation),
    OnControlEntry<&CCamctlAdvanced::OnFilter>(CBN_SELCHANGE, kAdvFilter),
    OnControlEntry<&CCamctlAdvanced::OnShutter>(CBN_SELCHANGE, kAdvShutter),
    OnControlEntry<&CCamctlAdvanced::OnSync>(CBN_SELCHANGE, kAdvSync),
    OnScrollEntry<&CCamctlAdvanced::OnHScroll>(WM_HSCROLL),
    ORVA_END_MESSAGE_MAP()

        CCamctlAdvanced::CCamctlAdvanced()
    : CCamctl(kCamAdvancedDialog, "Advanced") {}

bool CCamctlAdvanced::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    if (auto* fan = dynamic_cast<Trackbar*>(GetDlgItem(kAdvFan))) {
        fan->SetRange(1, static_cast<int>(kFullFan), false);
        fan->SetPos(static_cast<int>(kFullFan));
    }
    // Opening the page runs the fan at full speed.
    CCameraManager* manager = CCameraManager::Instance();
    // The session is taken from the manager because sessionId_ is filled in by activation or a
    // change of camera, not by the creation of the dialog.
    if (const auto session =
            manager != nullptr ? manager->FindSession(manager->CurrentSessionId()) : nullptr) {
        session->SetParam(cvprmFan, kFullFan);
        session->CommitSettings();
    }
    GetDlgItem(kAdvDefaults)->ShowWindow(SW_HIDE);
    return result;
}

// The delay fields are committed by Enter, not by each keystroke. The message still goes on to the
// base class afterwards.
bool CCamctlAdvanced::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        if (msg.hwnd == GetDlgItemHwnd(kAdvOpenDelay)) OnDelayEnter(kAdvOpenDelay, cvprmOpenDelay);
        if (msg.hwnd == GetDlgItemHwnd(kAdvCloseDelay)) {
            OnDelayEnter(kAdvCloseDelay, cvprmCloseDelay);
        }
    }
    return CCamctl::PreTranslateMessage(msg);
}

// Gives the item data, not the position in the list. Without a list or a selection it returns
// false and leaves `value` untouched, so handlers send nothing.
bool CCamctlAdvanced::Selected(UINT id, std::uint32_t& value) const {
    auto* list = dynamic_cast<ComboBox*>(GetDlgItem(id));
    if (list == nullptr || list->GetCurSel() == CB_ERR) return false;
    value = static_cast<std::uint32_t>(list->GetItemData(list->GetCurSel()));
    return true;
}

void CCamctlAdvanced::SetFromList(UINT id, Orva_Param key) {
    std::uint32_t value = 0;
    if (!Selected(id, value)) return;
    // The comma expression yields true whatever SetParam returns, so the commit follows in either
    // case.
    Commit([&](CCameraSession& s) { return s.SetParam(key, value), true; });
}

void CCamctlAdvanced::OnReadout() {
    // This list's item data is an index into the camera's speed table, not a speed. With a table
    // of {0, 1, 4}, the item carrying index 2 sends the value 4.
    std::uint32_t index = 0;
    if (!Selected(kAdvReadout, index)) return;
    // The table is read again; an index without an entry sends nothing.
    Commit([&](CCameraSession& s) {
        std::uint32_t table[kMaxSpeeds] = {};
        // The count goes in as the array's capacity and is then used as the number of entries,
        // hence the checks against both before indexing.
        std::int32_t count = kMaxSpeeds;
        if (s.GetParamSparseTable(cvprmReadoutSpeed, table, &count) != 0) return false;
        if (count < 0 || index >= static_cast<std::uint32_t>(count) || index >= kMaxSpeeds) {
            return false;
        }
        s.SetParam(cvprmReadoutSpeed, table[index]);
        return true;
    });
}

void CCamctlAdvanced::OnPort() {
    std::uint32_t port = 0;
    if (!Selected(kAdvPort, port)) return;
    // Commit() is not used here because the session is needed again after the settings are sent.
    const auto session = Session();
    if (!session) return;
    session->SetParam(cvprmReadoutPort, port);
    session->CommitSettings();
    // The port is read back, so the mirroring below follows the value the session reports and not
    // merely the one chosen. If it cannot be read, the view stays as it is.
    if (session->GetParam(cvprmReadoutPort, &port) != 0) return;
    // The EM port's image comes mirrored: the live view shows it the right way round.
    CCameraManager* manager = CCameraManager::Instance();
    const auto document = manager != nullptr ? manager->FindBuffer(session->LiveDocId()) : nullptr;
    if (!document) return;
    DisplayParams params;
    // The parameters are read, changed in one field and written back as a whole, so the document's
    // other display settings survive.
    document->GetPipelineParams(&params);
    params.levels.mirror = port == kEmPort ? 1 : 0;
    document->SetPipelineParams(&params);
}

void CCamctlAdvanced::OnInterpolation() {
    std::uint32_t value = 0;
    if (!Selected(kAdvInterpolation, value)) return;
    // Interpolation is an option kept with the session, not a camera parameter, so there is
    // nothing to commit.
    if (const auto session = Session()) session->Options().interp = value;
}

void CCamctlAdvanced::OnHScroll(UINT code, UINT, HWND bar) {
    auto* fan = dynamic_cast<Trackbar*>(GetDlgItem(kAdvFan));
    // The page receives scroll messages from any of its bars, so the sender is checked first.
    // Dragging the thumb sends nothing until it is released at a position.
    if (fan == nullptr || bar != fan->GetHwnd() || !CommitsScroll(code)) return;
    // The slider's positions 1 to 4 are the fan values themselves, so no conversion is needed.
    const auto position = static_cast<std::uint32_t>(fan->GetPos());
    Commit([&](CCameraSession& s) { return s.SetParam(cvprmFan, position), true; });
}

void CCamctlAdvanced::OnDelayEnter(UINT id, Orva_Param key) {
    const auto session = Session();
    if (!session) return;
    std::int64_t n = 0;
    if (!LeadingInt(GetDlgItemText(id), std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), n)) {
        // Text that gives no number within the signed 32-bit range counts as 0. The field is
        // rewritten below, so the user sees the number that was used.
        n = 0;
    }
    // A negative number travels as its unsigned bit pattern: -5 becomes 4294967291, and
    // UpdateControls casts it back to -5 for display.
    session->SetParam(key, static_cast<std::uint32_t>(n));
    SetDlgItemText(id, std::to_string(n));
    session->CommitSettings();
}

// Rebuilds the lists from the session at each refresh. Lists are emptied before they are filled,
// or repeated refreshes would pile up duplicates.
void CCamctlAdvanced::UpdateControls() {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    auto list = [this](UINT id) { return dynamic_cast<ComboBox*>(GetDlgItem(id)); };
    auto add = [](ComboBox* box, const char* text, std::uintptr_t data) {
        const int at = box->AddString(text);
        box->SetItemData(at, data);
    };
    // Looks for the item by its data. If none matches, the current selection is left alone.
    auto select = [](ComboBox* box, std::uintptr_t data) {
        for (int i = 0; i < box->GetCount(); ++i) {
            if (box->GetItemData(i) == data) {
                box->SetCurSel(i);
                return;
            }
        }
    };
    // A list of fixed entries for a key: disabled when the key cannot be read.
    auto fixed = [&](UINT id, Orva_Param key, std::span<const Entry> entries) {
        ComboBox* box = list(id);
        std::uint32_t current = 0;
        if (s.GetParam(key, &current) != 0) {
            box->EnableWindow(false);
            return;
        }
        box->ResetContent();
        for (const Entry& e : entries) add(box, e.text, e.value);
        select(box, current);
    };
    // A list of the camera's table for a key, named from `entries`.
    auto table = [&](UINT id, Orva_Param key, std::span<const Entry> entries) {
        // The key's current value and its table are read separately. If only the table fails, the
        // items from an earlier refresh stay and the current value is still looked for among them.
        ComboBox* box = list(id);
        std::uint32_t current = 0;
        if (s.GetParam(key, &current) != 0) {
            box->EnableWindow(false);
            return;
        }
        std::uint32_t values[32] = {};
        std::int32_t count = 32;
        if (s.GetParamSparseTable(key, values, &count) == 0) {
            box->ResetContent();
            // The second bound protects the array should the reported count exceed its 32 entries.
            for (std::int32_t i = 0; i < count && i < 32; ++i) {
                if (const char* text = TextOf(entries, values[i])) add(box, text, values[i]);
            }
        }
        select(box, current);
    };
    table(kAdvTrigger, cvprmTriggerType, kTriggers);
    ComboBox* speeds = list(kAdvReadout);
    const bool slow = s.IsSlowReadoutAllowed();
    std::uint32_t speedTable[kMaxSpeeds] = {};
    std::int32_t count = kMaxSpeeds;
    if (s.GetParamSparseTable(cvprmReadoutSpeed, speedTable, &count) != 0) {
        speeds->EnableWindow(false);
    } else {
        speeds->ResetContent();
        for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(kMaxSpeeds); ++i) {
            const std::uint32_t v = speedTable[i];
            // Speeds 2 and 3 (5 and 2.5 MHz) are offered only when slow readout is allowed.
            // Skipping them does not renumber the rest: a table of {0, 1, 2, 4} leaves items with
            // data 0, 1 and 3, which still fit the full table that OnReadout reads.
            if ((v == 2 || v == 3) && !slow) continue;
            if (const char* text = TextOf(kSpeeds, v))
                add(speeds, text, static_cast<std::uintptr_t>(i));
        }
        std::uint32_t speed = 0;
        if (s.GetParam(cvprmReadoutSpeed, &speed) == 0) {
            for (int i = 0; i < speeds->GetCount(); ++i) {
                const std::uintptr_t at = speeds->GetItemData(i);
                // The current speed is matched through the table, because the item data is an
                // index. The bound is tested before the table is touched.
                if (at < kMaxSpeeds && speedTable[at] == speed) speeds->SetCurSel(i);
            }
        }
    }
    std::uint32_t actual = s.ReadoutSpeedInEffect();
    // Without slow readout, 2 and 3 are shown as 1, so the label reads "10MHz". A value of 5 or
    // more falls outside the names and shows the unknown text.
    if (!slow && (actual == 2 || actual == 3)) actual = 1;
    SetDlgItemText(kAdvActualReadout, actual < std::size(kActualTexts) ? kActualTexts[actual]
                                                                       : "Unknown ReadoutSpeed");
    fixed(kAdvPort, cvprmReadoutPort, kPorts);
    fixed(kAdvClearing, cvprmCCDClearingMode, kClearing);
    table(kAdvFilter, cvprmColorWheel, kFilters);
    ComboBox* interpolation = list(kAdvInterpolation);
    if (s.CcdType() == 1) {
        interpolation->ResetContent();
        for (const Entry& e : kInterpolations) add(interpolation, e.text, e.value);
        // The selection comes from the session's options, where OnInterpolation stores it, and not
        // from a camera parameter.
        select(interpolation, s.Options().interp);
    } else {
        interpolation->EnableWindow(false);
    }
    fixed(kAdvShutter, cvprmShutterState, kShutters);
    fixed(kAdvSync, cvprmSyncb, kSyncs);
    std::uint32_t fanControl = 0;
    // An unreadable fan capability counts as no fan control, and the slider and its four labels
    // are then disabled together.
    const bool fan = s.GetInfo(cvinfFanControl, &fanControl) == 0 && fanControl != 0;
    for (const UINT id : {kAdvFan, 1158u, 1159u, 1160u, 1161u}) GetDlgItem(id)->EnableWindow(fan);
    auto delay = [&](UINT id, Orva_Info info, Orva_Param key) {
        std::uint32_t known = 0, value = 0;
        // Whether the field is enabled depends on the capability alone. If the capability is
        // present but the delay cannot be read, the field stays editable and keeps its former
        // text.
        const bool have = s.GetInfo(info, &known) == 0 && known != 0;
        if (have && s.GetParam(key, &value) == 0) {
            SetDlgItemText(id, std::to_string(static_cast<std::int32_t>(value)));
        }
        GetDlgItem(id)->EnableWindow(have);
    };
    delay(kAdvOpenDelay, kOpenDelayInfo, cvprmOpenDelay);
    delay(kAdvCloseDelay, cvinfCloseDelay, cvprmCloseDelay);
}

}  // namespace orva::capture
