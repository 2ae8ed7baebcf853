// Resource modules and dialog templates.
//
// Each library keeps its resources in a Module of its own and looks them up
// through it, so two libraries may use the same ids. Templates are C++ tables,
// one file per template:
//
//     const DialogTemplate kAboutTemplate{
//         "About", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
//         FontDesc{"MS Sans Serif", 8, 400}, 0, 0, 282, 99,
//         {{IDOK, WindowKind::Button, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 225, 7, 50, 14}}};
//     const DialogRegistration kAbout{CaptureModule(), 100, kAboutTemplate};
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace orva::ui {

// One control of a template; the rectangle is in dialog units.
struct DialogItem {
    UINT id = 0;
    WindowKind kind = WindowKind::Static;
    std::string text;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    FontDesc font;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::vector<DialogItem> items;
};

// Dialog units to pixels with the fixed base units of the 8-point dialog
// font, 6 x 13 pixels: the same geometry on every machine and backend.
inline constexpr int kDialogBaseX = 6;
inline constexpr int kDialogBaseY = 13;
constexpr int DialogUnitsToPixelsX(int dlu) { return dlu * kDialogBaseX / 4; }
constexpr int DialogUnitsToPixelsY(int dlu) { return dlu * kDialogBaseY / 8; }
ORVA_UI_API Rect MapDialogRect(int x, int y, int cx, int cy);

class ORVA_UI_API Module {
public:
    explicit Module(std::string name);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& Name() const { return name_; }

    void AddDialog(UINT id, const DialogTemplate& dialog) EXCLUDES(lock_);
    const DialogTemplate* FindDialog(UINT id) const EXCLUDES(lock_);
    // Raw resources by id and type name ("GIF" ...).
    void AddResource(UINT id, const std::string& type, std::vector<std::uint8_t> data)
        EXCLUDES(lock_);
    const std::vector<std::uint8_t>* FindResource(UINT id, const std::string& type) const
        EXCLUDES(lock_);

    // Menus, toolbars, strings, accelerators and icons by id; entries are
    // never removed, so a pointer found stays valid.
    void AddMenu(UINT id, MenuTemplate menu) EXCLUDES(lock_);
    const MenuTemplate* FindMenu(UINT id) const EXCLUDES(lock_);
    void AddToolbar(UINT id, ToolbarTemplate toolbar) EXCLUDES(lock_);
    const ToolbarTemplate* FindToolbar(UINT id) const EXCLUDES(lock_);
    void AddString(UINT id, std::string text) EXCLUDES(lock_);
    // False (and `out` untouched) when the table has no such string.
    bool LoadString(UINT id, std::string& out) const EXCLUDES(lock_);
    void AddAccelerators(UINT id, std::vector<Accelerator> table) EXCLUDES(lock_);
    const std::vector<Accelerator>* FindAccelerators(UINT id) const EXCLUDES(lock_);
    void AddIcon(UINT id, IconResource icon) EXCLUDES(lock_);
    const IconResource* FindIcon(UINT id) const EXCLUDES(lock_);

private:
    const std::string name_;
    mutable sys::CheckedMutex lock_;
    std::map<UINT, const DialogTemplate*> dialogs_ GUARDED_BY(lock_);
    std::map<std::pair<UINT, std::string>, std::vector<std::uint8_t>> resources_ GUARDED_BY(lock_);
    std::map<UINT, MenuTemplate> menus_ GUARDED_BY(lock_);
    std::map<UINT, ToolbarTemplate> toolbars_ GUARDED_BY(lock_);
    std::map<UINT, std::string> strings_ GUARDED_BY(lock_);
    std::map<UINT, std::vector<Accelerator>> accelerators_ GUARDED_BY(lock_);
    std::map<UINT, IconResource> icons_ GUARDED_BY(lock_);
};

// Registers a template with a module at static initialisation.
struct ORVA_UI_API DialogRegistration {
    DialogRegistration(Module& module, UINT id, const DialogTemplate& dialog);
};

// The module that dialogs constructed without one look in: the program's
// own (named "program") unless set otherwise.
ORVA_UI_API Module& ProgramModule();
ORVA_UI_API Module& ResourceModule();
// Sets the module for lookups without an explicit one; returns the previous.
ORVA_UI_API Module* SetResourceModule(Module* module);

}  // namespace orva::ui
