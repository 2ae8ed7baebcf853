// Dialogs from templates: modal (DoModal) and modeless (Create), with
// initialisation, OK and Cancel, dialog keys and data exchange.
//
// Rules kept from the platform:
// - DoModal returns the EndDialog value, or -1 when the template is missing
//   or window creation was refused (WM_CREATE answered -1); a refused dialog
//   is never shown.
// - The owner (the parent given, else the thread's main window) is disabled
//   while the modal loop runs.
// - A dialog whose template lacks WS_VISIBLE is created hidden; a modal one is
//   shown when its loop first has nothing to do.
// - Enter presses the default push button (the focused push button, else the
//   BS_DEFPUSHBUTTON item, else IDOK); Escape sends IDCANCEL. Both go through
//   the message filter first, so a window's PreTranslateMessage can take them.
// - WM_CLOSE sends IDCANCEL; EndDialog on a modeless dialog hides it.
#pragma once

#include <string>

#include "platform/ui/host.h"
#include "platform/ui/module.h"
#include "platform/ui/window.h"

namespace orva::ui {

class DataExchange;

class ORVA_UI_API Dialog : public Window {
public:
    Dialog();
    explicit Dialog(UINT templateId, Window* parent = nullptr);
    Dialog(const Module& module, UINT templateId, Window* parent = nullptr);
    ~Dialog() override;

    // A template given at run time replaces the one named at construction.
    void SetTemplate(const DialogTemplate* dialog) { runtimeTemplate_ = dialog; }
    void SetParentHwnd(HWND parent) { parent_ = parent; }

    INT_PTR DoModal();
    // Modeless; the template from construction, or `templateId` of the resource module.
    bool Create(Window* parent = nullptr);
    bool Create(UINT templateId, Window* parent = nullptr);
    bool CreateIndirect(const DialogTemplate& dialog, Window* parent = nullptr);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    int GetResult() const { return result_; }

    // Moves data between controls and members (DoDataExchange); false when a
    // check failed (its message was shown and focus is on the failing control).
    bool UpdateData(bool saveAndValidate = true);
    virtual void DoDataExchange(DataExchange& dx);

    bool PreTranslateMessage(MSG& msg) override;
    // The dialog keys (Enter, Escape, Tab) of a message meant for this dialog.
    bool IsDialogMessage(const MSG& msg);
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    void SetDefID(UINT id) { defId_ = id; }
    UINT GetDefID() const;
    void GotoDlgCtrl(Window* control);

protected:
    const DialogTemplate* ResolveTemplate() const;
    // What the host is told when the modal loop starts.
    virtual ModalWindowInfo DescribeModal() const;

private:
    bool CreateFromTemplate(const DialogTemplate& dialog, HWND parent);

    const Module* module_ = nullptr;
    UINT templateId_ = 0;
    const DialogTemplate* runtimeTemplate_ = nullptr;
    HWND parent_ = 0;
    UINT defId_ = 0;
    int result_ = 0;
    bool ended_ = false;
};

// --- Data exchange -----------------------------------------------------------

class ORVA_UI_API DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : dialog(dialog), saveAndValidate(saveAndValidate) {}

    // Notes the control a following check refers to; returns it.
    Window& PrepareCtrl(UINT id);
    // Shows `message` through the host, puts focus back on the prepared
    // control and abandons the exchange.
    [[noreturn]] void Fail(const std::string& message);

    Dialog& dialog;
    const bool saveAndValidate;

private:
    HWND last_ = 0;
};

ORVA_UI_API void DdxText(DataExchange& dx, UINT id, int& value);
ORVA_UI_API void DdxText(DataExchange& dx, UINT id, unsigned& value);
ORVA_UI_API void DdxText(DataExchange& dx, UINT id, double& value);
ORVA_UI_API void DdxText(DataExchange& dx, UINT id, std::string& value);
ORVA_UI_API void DdxCheck(DataExchange& dx, UINT id, int& value);
// `firstId` is the first button of the group; -1 when none is checked.
ORVA_UI_API void DdxRadio(DataExchange& dx, UINT firstId, int& value);
ORVA_UI_API void DdxControl(DataExchange& dx, UINT id, Window& control);
ORVA_UI_API void DdvMinMaxInt(DataExchange& dx, int value, int minimum, int maximum);
ORVA_UI_API void DdvMinMaxUInt(DataExchange& dx, unsigned value, unsigned minimum,
                               unsigned maximum);
ORVA_UI_API void DdvMinMaxDouble(DataExchange& dx, double value, double minimum, double maximum);

}  // namespace orva::ui
