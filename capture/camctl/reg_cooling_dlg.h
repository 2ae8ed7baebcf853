// The regulated-cooling dialog (template 169): the target temperature of a
// camera whose Basic page has no temperature field of its own, and whether
// the temperature has locked. Every new target is committed at once.
#pragma once

#include <cstdint>

#include "capture/camctl/temperature.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

inline constexpr ui::UINT kRegCoolingTemperature = 1189;
inline constexpr ui::UINT kRegCoolingSpin = 1190;
inline constexpr ui::UINT kRegCoolingLock = 1188;

class CRegCoolingDlg : public ui::Dialog {
public:
    explicit CRegCoolingDlg(ui::Window* parent = nullptr);

    std::uint32_t sessionId = 0;  // set by the caller before the dialog runs

    bool OnInitDialog() override;
    bool PreTranslateMessage(ui::MSG& msg) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool LockShown() const { return lock_.Locked(); }

private:
    void OnEnter();
    void OnTick();

    std::int32_t initial_ = 0;
    CLockIndicator lock_;
};

}  // namespace orva::capture
