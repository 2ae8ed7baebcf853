// The About box (template 100): the program's version and the version of the
// management layer it runs on.
#pragma once

#include <cstdint>
#include <string>

#include "childdriver/orva_api.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

inline constexpr ui::UINT kAboutDialog = 100;
inline constexpr ui::UINT kAboutProgramVersion = 1122;
inline constexpr ui::UINT kAboutDriverVersion = 1084;

class CAboutDlg : public ui::Dialog {
public:
    using VersionQuery = Orva_Err (*)(std::uint16_t*, std::uint16_t*, std::uint16_t*);

    // The driver version is asked of `query` (the management layer's).
    explicit CAboutDlg(ui::Window* parent = nullptr, VersionQuery query = &Orva_LibVersion);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    std::string programVersion;
    std::string driverVersion;

private:
    VersionQuery query_;
};

}  // namespace orva::capture
