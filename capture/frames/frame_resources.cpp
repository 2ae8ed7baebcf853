/*
 * Builds the main frame's menu, toolbar, strings, shortcut keys and icon in code and registers
 * them with a ui::Module. AddFrameBundle is the only entry point; the rest is constant tables and
 * builders private to this file. Command ids tie the parts together: the same id names a menu
 * item, a toolbar button, its picture and its text. The toolbar is registered with a paint
 * callback instead of a bitmap, so the pictures are turned into pixels only when a button is
 * painted. A compile-time check guards the shape of those pictures.
 */
#include "capture/frames/frame_resources.h"

#include <array>
#include <string_view>

#include "capture/frames/frame_commands.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"

namespace orva::capture {
namespace {

using ui::MenuItem;

// Zoom In and Zoom Out have no item here; among the tables of this file only the toolbar offers
// them. Rotate 180 and Sum Exposures are the reverse case, with a menu item but no button. An
// ampersand marks the letter that selects the item from the keyboard, so it should stay unique
// within its popup.
ui::MenuTemplate MainMenu() {
    return ui::MenuTemplate{{
        MenuItem::Popup("&File", {MenuItem::Command("&Open", kCmdOpen),
                                  MenuItem::Command("&Close", kCmdFileClose), MenuItem::Separator(),
                                  MenuItem::Command("&Save As...", kCmdSaveAs),
                                  MenuItem::Separator(), MenuItem::Command("E&xit", kCmdExit)}),
        MenuItem::Popup(
            "&Acquire",
            {MenuItem::Command("Snap", kCmdSnap),
             MenuItem::Command("Live Preview", kCmdLivePreview), MenuItem::Separator(),
             MenuItem::Command("Camera Settings", kCmdCameraSettings),
             MenuItem::Command("Select Camera", kCmdSelectCamera), MenuItem::Separator(),
             MenuItem::Command("Sum Exposures", kCmdSumExposures)}),
        MenuItem::Popup("&View", {MenuItem::Command("&Toolbar", ui::ID_VIEW_TOOLBAR),
                                  MenuItem::Command("&Status Bar", ui::ID_VIEW_STATUS_BAR),
                                  MenuItem::Separator(),
                                  MenuItem::Command("Display Settings", kCmdDisplaySettings),
                                  MenuItem::Command("Image Info", kCmdImageInfo, ui::MF_GRAYED),
                                  MenuItem::Command("Rotate 180", kCmdRotate180)}),
        MenuItem::Popup("&Window", {MenuItem::Command("&Cascade", kCmdWindowCascade),
                                    MenuItem::Command("&Tile", kCmdWindowTile),
                                    MenuItem::Command("&Arrange Icons", kCmdWindowArrange)}),
        MenuItem::Popup("&Help", {MenuItem::Command("&About Tessmar...", kCmdAbout)}),
    }};
}

// The nine buttons, in order.
constexpr std::array<ui::UINT, 9> kButtons = {
    kCmdOpen,        kCmdSaveAs, kCmdSelectCamera, kCmdDisplaySettings, kCmdCameraSettings,
    kCmdLivePreview, kCmdSnap,   kCmdZoomIn,       kCmdZoomOut};

// The button pictures, 16 x 16, one character a pixel: '.' leaves the
// button face, the others take the colour of kInk.
struct Picture {
    // The command id of the button, which is the key PaintButton searches by. The order of the
    // pictures therefore need not follow the order of the buttons.
    ui::UINT id;
    // Top row first, and within a row the leftmost pixel first.
    std::array<std::string_view, 16> rows;
};

// Maps one picture character to its colour. Keys must be unique, because PaintButton tries every
// entry and a second match would paint over the first.
struct Ink {
    char key;
    ui::COLORREF colour;
};
// There is deliberately no entry for '.', and a character missing from this table is likewise left
// unpainted without any error.
constexpr std::array<Ink, 7> kInk = {{
    {'k', ui::RGB(0, 0, 0)},
    {'y', ui::RGB(255, 204, 0)},
    {'b', ui::RGB(0, 0, 160)},
    {'g', ui::RGB(128, 128, 128)},
    {'w', ui::RGB(255, 255, 255)},
    {'r', ui::RGB(200, 0, 0)},
    {'c', ui::RGB(0, 160, 160)},
}};

// A new toolbar button needs an entry here as well as in kButtons, and the array size raised to
// match. An id without a picture still compiles, but its button face stays blank.
constexpr std::array<Picture, 9> kPictures = {{
    {kCmdOpen,
     {"................", "................", "................", ".kkkk...........",
      "kyyyyk..........", "kyyyykkkkkkkk...", "kyyyyyyyyyyyk...", "kyykkkkkkkkkkkk.",
      "kyyk.........k..", "kyk.........k...", "kyk........k....", "kk........k.....",
      "kkkkkkkkkkk.....", "................", "................", "................"}},
    {kCmdSaveAs,
     {"................", ".kkkkkkkkkkkkkk.", ".kbkwwwwwwwwkbk.", ".kbkwwwwwwwwkbk.",
      ".kbkwwwwwwwwkbk.", ".kbkwwwwwwwwkbk.", ".kbbkkkkkkkkbbk.", ".kbbbbbbbbbbbbk.",
      ".kbbkkkkkkkkbbk.", ".kbbkggggwwkbbk.", ".kbbkggggwwkbbk.", ".kbbkggggwwkbbk.",
      "..kbkkkkkkkkkkk.", "...kkkkkkkkkkkk.", "................", "................"}},
    {kCmdSelectCamera,
     {"................", "................", "....kkk.........", "...kgggk........",
      ".kkkkkkkkkkk....", "kgggggggggggk...", "kggggkkkggggk.kk", "kgggkcccgkggkkck",
      "kgggkcwcgkggkcck", "kgggkcccgkggkkck", "kggggkkkggggk.kk", "kgggggggggggk...",
      ".kkkkkkkkkkk....", "................", "................", "................"}},
    {kCmdDisplaySettings,
     {"................", ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwkkkkkkkkkkwk.",
      ".kwkbbbbbbbbkwk.", ".kwkbbbbbbbbkwk.", ".kwkbbyybbbbkwk.", ".kwkbbyybbbbkwk.",
      ".kwkbbbbbbbbkwk.", ".kwkkkkkkkkkkwk.", ".kwwwwwwwwwwwwk.", ".kkkkkkkkkkkkkk.",
      "......kkkk......", "....kkkkkkkk....", "................", "................"}},
    {kCmdCameraSettings,
     {"................", "................", "...kkk..........", ".kkkkkkkkkkk....",
      "kgggggggggggk...", "kggkkkkkggggk...", "kgkcccccckggk...", "kgkcwcccckggk...",
      "kgkcccccckggk...", "kggkkkkkggggk...", "kgggggggggggk...", ".kkkkkkkkkkk....",
      "..........rrrrr.", "..........rrrrr.", "............r...", "................"}},
    {kCmdLivePreview,
     {"................", "................", "................", ".kkkkkkkkk......",
      "kgggggggggk...kk", "kgkkkkkkkgk..kgk", "kgkccccckgk.kggk", "kgkccccckgkkgggk",
      "kgkccccckgkkgggk", "kgkccccckgk.kggk", "kgkkkkkkkgk..kgk", "kgggggggggk...kk",
      ".kkkkkkkkk......", "................", "................", "................"}},
    {kCmdSnap,
     {"................", "................", ".....kkkk.......", "....kggggk......",
      ".kkkkkkkkkkkkk..", "kggggggggggggk..", "kgggggkkkggggk..", "kggggkwwwkgggk..",
      "kggggkwwwkgggk..", "kggggkwwwkgggk..", "kgggggkkkggggk..", "kggggggggggggk..",
      ".kkkkkkkkkkkkk..", "................", "................", "................"}},
    {kCmdZoomIn,
     {"................", "....kkkkk.......", "...kwwwwwk......", "..kwwwkwwwk.....",
      "..kwwwkwwwk.....", "..kwkkkkkwk.....", "..kwwwkwwwk.....", "..kwwwkwwwk.....",
      "...kwwwwwk......", "....kkkkkk......", ".........kk.....", "..........kk....",
      "...........kk...", "............kk..", ".............k..", "................"}},
    {kCmdZoomOut,
     {"................", "....kkkkk.......", "...kwwwwwk......", "..kwwwwwwwk.....",
      "..kwwwwwwwk.....", "..kwkkkkkwk.....", "..kwwwwwwwk.....", "..kwwwwwwwk.....",
      "...kwwwwwk......", "....kkkkkk......", ".........kk.....", "..........kk....",
      "...........kk...", "............kk..", ".............k..", "................"}},
}};

// Runs at compile time over each row of each picture. It also catches a forgotten entry or row,
// since the array would fill the gap with an empty string_view, whose size is 0 and not 16. It
// does not check the characters or the ids.
constexpr bool AllRowsSixteen() {
    for (const Picture& picture : kPictures) {
        for (std::string_view row : picture.rows) {
            if (row.size() != 16) return false;
        }
    }
    return true;
}
static_assert(AllRowsSixteen(), "every picture row is 16 pixels");

// Toolbar callback: finds the picture by id and sets its pixels one at a time from the top left
// corner of box. With box.left 100 and box.top 4, the character at row 3, column 5 lands on pixel
// (105, 7). An id that no picture has draws nothing.
void PaintButton(ui::DC& dc, const ui::Rect& box, ui::UINT id) {
    for (const Picture& picture : kPictures) {
        if (picture.id != id) continue;
        for (int y = 0; y < 16; ++y) {
            // The view refers to a string literal, so no text is copied for a repaint.
            const std::string_view row = picture.rows[static_cast<std::size_t>(y)];
            for (int x = 0; x < 16 && x < static_cast<int>(row.size()); ++x) {
                for (const Ink& ink : kInk) {
                    if (ink.key == row[static_cast<std::size_t>(x)])
                        dc.SetPixel(box.left + x, box.top + y, ink.colour);
                }
            }
        }
        // Ids are unique in the table, so the search ends with the first match.
        return;
    }
}

// The application's icon, 32 x 32: a camera body with a blue lens.
ui::IconResource MakeIcon() {
    constexpr int kSize = 32;
    // Starts as a light grey square. Pixels are written as 0x00RRGGBB with blue in the low byte,
    // unlike a COLORREF, which keeps red there; values made with ui::RGB cannot be pasted in here.
    ui::IconResource icon{kSize, kSize, std::vector<std::uint32_t>(kSize * kSize, 0x00C0C0C0)};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint32_t& p = icon.pixels[static_cast<std::size_t>(y * kSize + x)];
            // Offsets from the lens centre at (16, 17). Comparing squared distances avoids a
            // square root.
            const int dx = x - 16, dy = y - 17;
            // The tests run from back to front and later ones overwrite earlier ones, so their
            // order matters. At (20, 17) the squared distance is 16: the pixel first becomes body
            // grey, then lens blue, and the white spot, which needs less than 9, leaves it alone.
            // At (24, 17) the distance is 64, just outside the lens, and the grey stays.
            if (y >= 8 && y < 28 && x >= 2 && x < 30) p = 0x00404040;
            if (y >= 4 && y < 8 && x >= 10 && x < 22) p = 0x00404040;
            if (dx * dx + dy * dy < 64) p = 0x000000A0;
            if (dx * dx + dy * dy < 9) p = 0x00FFFFFF;
        }
    }
    return icon;
}

// The class library's standard keys, for commands these frames do not handle.
constexpr ui::UINT kStdFileNew = 0xE100, kStdFileOpen = 0xE101, kStdFileSave = 0xE103;
// The values follow the standard command numbering of MFC, so they must not be renumbered to close
// the gaps.
constexpr ui::UINT kStdEditCopy = 0xE122, kStdEditCut = 0xE123, kStdEditPaste = 0xE125,
                   kStdEditUndo = 0xE12B;
constexpr ui::UINT kStdNextPane = 0xE150, kStdPrevPane = 0xE151;
// Windows virtual-key codes, which is why the entries using them carry FVIRTKEY.
constexpr ui::UINT kVkDelete = 0x2E, kVkInsert = 0x2D, kVkF6 = 0x75;

// Undo, cut, copy and paste each have two keys, the Ctrl+letter form and the older form with
// Backspace, Delete or Insert. A capital letter works as a key code because the virtual-key codes
// of letters equal their upper-case ASCII values; a lower-case letter would name a different key.
std::vector<ui::Accelerator> StandardAccelerators() {
    using ui::FALT, ui::FCONTROL, ui::FSHIFT, ui::FVIRTKEY;
    return {
        {FVIRTKEY | FCONTROL, 'N', kStdFileNew},
        {FVIRTKEY | FCONTROL, 'O', kStdFileOpen},
        {FVIRTKEY | FCONTROL, 'S', kStdFileSave},
        {FVIRTKEY | FCONTROL, 'Z', kStdEditUndo},
        {FVIRTKEY | FCONTROL, 'X', kStdEditCut},
        {FVIRTKEY | FCONTROL, 'C', kStdEditCopy},
        {FVIRTKEY | FCONTROL, 'V', kStdEditPaste},
        {FVIRTKEY | FALT, ui::VK_BACK, kStdEditUndo},
        {FVIRTKEY | FSHIFT, kVkDelete, kStdEditCut},
        {FVIRTKEY | FCONTROL, kVkInsert, kStdEditCopy},
        {FVIRTKEY | FSHIFT, kVkInsert, kStdEditPaste},
        {FVIRTKEY, kVkF6, kStdNextPane},
        {FVIRTKEY | FSHIFT, kVkF6, kStdPrevPane},
    };
}

// Follows the MFC convention for command strings: the part before the line break is the status bar
// prompt and the part after it the tooltip. Texts that are no button's, such as the idle message
// or the CAP indicator, have one part only.
struct StringEntry {
    ui::UINT id;
    std::string_view text;
};

// The size must match the number of rows. Set too high, it would leave zeroed entries that
// AddFrameBundle registers as empty text under id 0.
constexpr std::array<StringEntry, 24> kStrings = {{
    {IDR_MAINFRAME, "Tessmar"},
    {ui::AFX_IDS_IDLEMESSAGE, "Ready"},
    {kCmdSnap, "Snap (capture) an image\nSnap"},
    {kCmdOpen, "Open an image\nOpen Image"},
    {kCmdSaveAs, "Save this snapshot\nSave Image"},
    {kCmdLivePreview, "Start or stop live preview\nStart/Stop Preview"},
    {kCmdDisplaySettings, "Open the Display Settings dialog box\nDisplay Settings"},
    {kCmdCameraSettings, "Open the Camera Settings dialog box\nCamera Settings"},
    {kCmdSelectCamera, "Switch to a different camera\nSwitch Cameras"},
    {kCmdZoomIn, "Zoom 200%\nZoom In"},
    {kCmdRotate180, "Rotate image 180 degrees\nRotate 180"},
    {kCmdZoomOut, "Zoom %50\nZoom Out"},
    {kCmdExit, "Exit Tessmar"},
    {kCmdSumExposures, "Sum multiple exposures\nSum multiple exposures"},
    // The framework's own commands.
    {kCmdFileClose, "Close this image window\nClose"},
    {kCmdAbout, "Show the program's version\nAbout"},
    {ui::ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToolbar"},
    {ui::ID_VIEW_STATUS_BAR, "Show or hide the status bar\nStatus Bar"},
    {kCmdWindowCascade, "Arrange the windows so that they overlap\nCascade"},
    {kCmdWindowTile, "Arrange the windows side by side\nTile"},
    {kCmdWindowArrange, "Line up the minimised windows\nArrange Icons"},
    {ui::ID_INDICATOR_CAPS, "CAP"},
    {ui::ID_INDICATOR_NUM, "NUM"},
    {ui::ID_INDICATOR_SCRL, "SCRL"},
}};

}  // namespace

// The menu, toolbar, accelerators and icon share IDR_MAINFRAME, while every string goes in under
// its own id. Passing the address of PaintButton is sound after this function returns, since it
// reads only tables with static storage.
void AddFrameBundle(ui::Module& module) {
    module.AddMenu(IDR_MAINFRAME, MainMenu());
    module.AddToolbar(IDR_MAINFRAME, ui::ToolbarTemplate{
                                         16, 16, {kButtons.begin(), kButtons.end()}, &PaintButton});
    for (const StringEntry& s : kStrings) module.AddString(s.id, std::string(s.text));
    module.AddAccelerators(IDR_MAINFRAME, StandardAccelerators());
    module.AddIcon(IDR_MAINFRAME, MakeIcon());
}

}  // namespace orva::capture
