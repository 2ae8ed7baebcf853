// The "Sum Exposures" wizard: the number page, then the progress page while
// the summing job runs on the session's worker; afterwards the average image,
// the raw file and the text file, as the user chose. DoModal gives IDOK when
// an average image was stored, IDCANCEL otherwise (also when the session
// refused the job).
#pragma once

#include <memory>

#include "capture/alg/snap_multi.h"
#include "capture/frames/snap_multi_pages.h"
#include "platform/sys/sync.h"
#include "platform/ui/property_sheet.h"

namespace orva::capture {

class CCameraSession;

inline constexpr ui::UINT kWmaSumDone = 32808;
inline constexpr ui::UINT kWmaSumExposing = 32809;
inline constexpr ui::UINT kWmaSumEnd = 32810;

class CAlgSnapMultiWin : public ui::CPropertySheet {
public:
    CAlgSnapMultiWin(std::shared_ptr<CCameraSession> session, std::uint32_t targetBufferId,
                     ui::Window* parent = nullptr);
    ~CAlgSnapMultiWin() override;

    bool OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    // Cancel from either page: the job stops and the wizard ends when it reports.
    void CancelJob();
    const CAlgSnapMulti& Job() const { return job_; }

private:
    class SumJob : public CAlgSnapMulti {
    public:
        SumJob(CAlgSnapMultiWin& wizard, std::uint32_t target)
            : CAlgSnapMulti(target), wizard_(wizard) {}
        void OnBegin() override { wizard_.start_.Wait(); }
        void OnDone() override;
        void OnExposing(std::uint32_t exposure) override;
        void OnEnd() override;

    private:
        CAlgSnapMultiWin& wizard_;
    };
    class NumPage : public CDlgSnapNum {
    public:
        explicit NumPage(CAlgSnapMultiWin& wizard) : wizard_(wizard) {}
        bool OnQueryCancel() override;

    private:
        CAlgSnapMultiWin& wizard_;
    };
    class ProgPage : public CDlgSnapProg {
    public:
        explicit ProgPage(CAlgSnapMultiWin& wizard) : wizard_(wizard) {}
        bool OnQueryCancel() override;

    private:
        CAlgSnapMultiWin& wizard_;
    };

    void OnDone();
    // A save dialog for one of the files; on OK the file is written.
    void SaveSums(bool raw);

    SumJob job_;
    NumPage num_;
    ProgPage prog_;
    sys::Event start_{sys::Event::Mode::ManualReset, false};
    std::shared_ptr<CCameraSession> session_;
    ui::HWND hwnd_ = 0;
    bool stored_ = false;
    bool begun_ = false;
};

}  // namespace orva::capture
