// The "Auto Expose" dialog (159): it hands the auto-expose job to the
// session, shows the job's status, ends with IDOK once a new exposure is set
// in the session's working settings, and otherwise shows its OK button and
// stays until the user closes it. A job the session refuses ends it at once
// with IDCANCEL.
#pragma once

#include <memory>

#include "capture/alg/auto_expose.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

inline constexpr ui::UINT kIddAutoExpose = 159;
inline constexpr ui::UINT kIdcAutoExposeText = 1111;

class CDlgAutoExpose : public ui::Dialog {
public:
    CDlgAutoExpose(std::shared_ptr<CCameraSession> session, ui::Window* parent = nullptr);
    // A job still running (the user cancelled) ends before the dialog's
    // object, which it reports to, is gone.
    ~CDlgAutoExpose() override;

    bool OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    const CAlgAutoExpose& Job() const { return job_; }

private:
    class ExposeJob : public CAlgAutoExpose {
    public:
        explicit ExposeJob(CDlgAutoExpose& dialog) : dialog_(dialog) {}
        void OnBegin() override;
        void OnEnd(bool success) override;
        void OnStatus(const char* text) override { dialog_.PostText(text); }
        void OnAreaTooSmall() override;
        void OnFailed() override;

    private:
        CDlgAutoExpose& dialog_;
    };

    // Sets text 1111 on the dialog's own thread.
    void PostText(std::string text);

    ExposeJob job_;
    std::shared_ptr<CCameraSession> session_;
    ui::HWND hwnd_ = 0;
    ui::ThreadId thread_ = 0;
    bool begun_ = false;
};

}  // namespace orva::capture
