/*
 * Fills the two version texts while the dialog starts, the driver's from a query function passed
 * to the constructor and the program's from library constants, and runs the base initialisation
 * only after both are set.
 */
#include "capture/frames/about_dlg.h"

#include <cstdio>

#include "capture/capture_module.h"
#include "tessmar_profile.h"

namespace orva::capture {

CAboutDlg::CAboutDlg(ui::Window* parent, VersionQuery query)
    : ui::Dialog(CaptureModule(), kAboutDialog, parent), query_(query) {}

void CAboutDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DdxText(dx, kAboutProgramVersion, programVersion);
    ui::DdxText(dx, kAboutDriverVersion, driverVersion);
}

bool CAboutDlg::OnInitDialog() {
    std::uint16_t major = 0, minor = 0, build = 0;
    char text[64];
    // A null query is never called; it ends in "N/A" just as a failing one does, and the dialog
    // still opens.
    if (query_ != nullptr && query_(&major, &minor, &build) == cverrSuccess) {
        std::snprintf(text, sizeof text, "version %hu.%hu.%hu", major, minor, build);
        driverVersion = text;
    } else {
        driverVersion = "N/A";
    }
    constexpr profile::Version kVersion = profile::kLibraryVersion;
    std::snprintf(text, sizeof text, "Tessmar %u.%u.%u", unsigned{kVersion.major},
                  unsigned{kVersion.minor}, unsigned{kVersion.build});
    programVersion = text;
    return Dialog::OnInitDialog();
}

}  // namespace orva::capture
