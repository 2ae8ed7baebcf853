// The real-window backend of libOrvaUi.so on wxWidgets (libOrvaUiWx.so).
//
// One wx thread per process runs the wx start-up and main loop and is the
// only thread that calls wxWidgets or GTK. It mirrors the window tree that the
// framework publishes (native widgets for standard controls, canvas panels
// showing the model's own surface for everything that paints itself) and
// posts user input to the owning thread as the model's own input, so no
// product code ever runs on the wx thread. The model's geometry is the truth:
// native sizes are never read back.
//
// libOrvaUi.so loads the module by itself; these calls are for tests and
// tools that look at the native side.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/types.h"

class wxWindow;
class wxDialog;
class wxFileDialog;
class wxFileDialogChoice;

#define ORVA_UI_WX_API __attribute__((visibility("default")))

namespace orva::ui::wx {

// Runs `call` on the wx thread and waits for it (runs it at once when called
// there). False when the wx thread does not run.
ORVA_UI_WX_API bool RunOnWxThread(const std::function<void()>& call);
// Waits until every change published before the call is applied.
ORVA_UI_WX_API void Flush();
// Flush, then blits what is pending of the native window of `hwnd` to the
// screen before returning (a paint of the canvas, not left to GTK's timing).
ORVA_UI_WX_API void Repaint(HWND hwnd);
// The native window that mirrors `hwnd` (wx thread only); null when none.
ORVA_UI_WX_API wxWindow* NativeOf(HWND hwnd);
// The native message box open for the model's message box `hwnd` (wx thread
// only; 0: any open one); null when none.
ORVA_UI_WX_API wxDialog* NativeMessageBox(HWND hwnd);
// The native file dialog open for the model's file dialog `hwnd` (wx thread
// only; 0: any open one), and the choice boxes that stand for its panel's
// groups of radio buttons, in the panel's order.
ORVA_UI_WX_API wxFileDialog* NativeFileDialog(HWND hwnd);
ORVA_UI_WX_API std::vector<wxFileDialogChoice*> NativeFileDialogChoices(HWND hwnd);

}  // namespace orva::ui::wx

extern "C" {
ORVA_UI_WX_API bool orva_ui_wx_start();
ORVA_UI_WX_API void orva_ui_wx_stop();
ORVA_UI_WX_API bool orva_ui_wx_save_screen(const char* path);
}
