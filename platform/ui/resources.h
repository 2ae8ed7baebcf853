// Resources as data, kept per module beside the dialog templates: menus,
// toolbars, string tables, accelerator tables and icons. A frame bundle is
// the menu, toolbar, accelerators, icon and title string registered under
// one id, which LoadFrame(id, ...) loads together.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/surface.h"
#include "platform/ui/types.h"

namespace orva::ui {

inline constexpr DWORD MF_GRAYED = 0x1;
inline constexpr DWORD MF_CHECKED = 0x8;
inline constexpr DWORD MF_POPUP = 0x10;
inline constexpr DWORD MF_SEPARATOR = 0x800;

// A menu item: a command (id), a separator (MF_SEPARATOR) or a popup
// (MF_POPUP) with items of its own.
struct MenuItem {
    std::string text;
    UINT id = 0;
    DWORD flags = 0;
    std::vector<MenuItem> items;

    static MenuItem Command(std::string text, UINT id, DWORD flags = 0) {
        return MenuItem{std::move(text), id, flags, {}};
    }
    static MenuItem Separator() { return MenuItem{{}, 0, MF_SEPARATOR, {}}; }
    static MenuItem Popup(std::string text, std::vector<MenuItem> items) {
        return MenuItem{std::move(text), 0, MF_POPUP, std::move(items)};
    }
};

// The menu bar: its popups in order.
struct MenuTemplate {
    std::vector<MenuItem> popups;
};

inline constexpr UINT ID_SEPARATOR = 0;

// Draws a toolbar button's picture into `box` (16 x 16 pixels).
using ButtonPainter = std::function<void(DC& dc, const Rect& box, UINT id)>;

struct ToolbarTemplate {
    int buttonWidth = 16;
    int buttonHeight = 16;
    std::vector<UINT> buttons;  // command ids in order; ID_SEPARATOR for a gap
    ButtonPainter paint;        // the owning product's pictures (none: plain boxes)
};

inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;

struct Accelerator {
    std::uint8_t flags = FVIRTKEY;  // FSHIFT, FCONTROL, FALT
    UINT key = 0;                   // virtual key
    UINT command = 0;
};

struct IconResource {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB rows, top down
};

// A string-table entry "prompt\ntooltip" split in its two parts.
ORVA_UI_API std::string PromptPart(const std::string& entry);
ORVA_UI_API std::string TooltipPart(const std::string& entry);

}  // namespace orva::ui
