// The save dialog of the snapshot windows: the file-save dialog extended by
// panel 142, in which the user chooses what to save (raw data, adjusted
// colour, as displayed) and how 16-bit samples are aligned. The choice of
// the current camera session's last save is preselected, including the file
// type (TIFF or PGM/PPM) in the dialog's file-type box.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/file_dialog.h"

namespace orva::capture {

// Panel 142 and its radio buttons.
inline constexpr ui::UINT kSavePanelTemplate = 142;
inline constexpr ui::UINT kRadioMsbAligned = 1121;
inline constexpr ui::UINT kRadioLsbAligned = 1120;
inline constexpr ui::UINT kRadioSaveRaw = 1055;
inline constexpr ui::UINT kRadioSaveAdjusted = 1056;
inline constexpr ui::UINT kRadioSaveDisplayed = 1057;

class CFileDialogSave : public ui::CFileDialog {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    CFileDialogSave(bool openFileDialog, std::string defExt, std::string fileName, ui::DWORD flags,
                    const std::string& filter, ui::Window* parent = nullptr);

    // Runs the dialog with panel 142 (explorer style, template enabled).
    ui::INT_PTR DoModal() override;
    bool OnInitDialog() override;

    // 0 raw data, 1 adjusted colour, 2 as displayed.
    std::uint32_t m_kind = 2;
    // 1 aligned to the most significant bit, 0 to the least.
    std::uint8_t m_msbAlign = 0;
    // Set by the caller before DoModal: whether "adjusted colour" is offered.
    std::uint8_t m_adjustedAllowed = 0;

private:
    void OnRadio(ui::UINT id);
};

}  // namespace orva::capture
