// The camera chooser and the search window of the camera search. The chooser
// lists the cameras itself when its window is created and decides there,
// before anything is shown, when there is nothing to choose from: no free
// camera (or a failed listing) and exactly one free camera both refuse the
// window, so the modal run ends at once.
#pragma once

#include <array>
#include <cstdint>

#include "childdriver/orva_api.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "tessmar_profile.h"

namespace orva::capture {

inline constexpr ui::UINT kIddSelectCamera = 143;
inline constexpr ui::UINT kIdcCameraList = 1060;
inline constexpr ui::UINT kIddSearching = 161;
inline constexpr ui::UINT kIdcSearchCountdown = 1128;
inline constexpr std::uint32_t kListCapacity = profile::kSearchListCapacity;

// The model label of a list item's camera type ("" for a type without one).
const char* CameraModelLabel(std::uint32_t cameraType);

class CSelectCameraDlg : public ui::Dialog {
public:
    explicit CSelectCameraDlg(ui::Window* parent = nullptr);

    std::uint32_t selectedId = 0;
    bool selected = false;
    Orva_Err listResult = cverrSuccess;
    std::array<Orva_CamListItem, kListCapacity> items{};
    std::uint32_t count = 0;

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    // The listing and the decision of the window's creation; false refuses it.
    bool ListAndDecide();
    ui::ListBox list_;
};

}  // namespace orva::capture
