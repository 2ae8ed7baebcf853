// Histogram controls on owner-drawn statics: CHistogramCtrl plots the red,
// green and blue histograms (or one grey histogram) of a document's newest
// frame on a logarithmic count scale; CLevelsCtrl adds the display levels
// curve and four markers the user drags to set black level, white level,
// white value and gamma.
//
// SetData runs on the thread that delivers display updates: it builds the
// height tables aside and swaps them in under the control's lock, then asks
// for a paint; Draw copies them under the same lock. Everything else runs on
// the GUI thread.
#pragma once

#include <array>
#include <cstdint>

#include "capture/display/histogram_calc.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/controls.h"

namespace orva::capture {

class CHistogramCtrl : public ui::Static {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    static constexpr int kMargin = 10;
    static constexpr int kPoints = 256;
    using Heights = std::array<std::int32_t, kPoints>;

    // Whether colour sources plot their colour-scaled histograms where valid;
    // set before the control is shown.
    bool useScaledHistograms = false;

    // Takes the client rectangle: plot origin (10, 10), size client - 20.
    void Layout() EXCLUDES(lock_);
    // Any thread.
    void SetData(const CHistogramCalc& histograms) EXCLUDES(lock_);
    virtual void Draw(ui::DC& dc) EXCLUDES(lock_);
    // Whether data arrived since the last layout (any thread).
    bool HasData() const EXCLUDES(lock_);
    // The heights of a channel's curve (0 red, 1 green or grey, 2 blue).
    Heights CurveHeights(int channel) const EXCLUDES(lock_);

    // The height at which a count is drawn in a plot of height h.
    static std::int32_t CountHeight(std::uint32_t count, std::int32_t h);

protected:
    struct Plot {
        std::int32_t w = 0;
        std::int32_t h = 0;
        bool Usable() const { return w > 0 && h > 0; }
    };
    // The plot size as the layout set it (GUI thread).
    Plot PlotSize() const EXCLUDES(lock_);
    std::int32_t X(std::int32_t level, const Plot& plot) const { return (level * plot.w) >> 8; }

    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnEraseBackground(ui::WPARAM, ui::LPARAM) { return 1; }

private:
    struct Data {
        bool hasData = false;
        bool colour = false;
        std::array<Heights, 3> heights{};  // red, green (or grey), blue
    };

    mutable sys::CheckedMutex lock_;
    Plot plot_ GUARDED_BY(lock_);
    Data data_ GUARDED_BY(lock_);
    ui::Rect client_;
};

class CLevelsCtrl : public CHistogramCtrl {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    enum DragMode : std::uint8_t { kNone = 0, kBlack = 1, kWhite = 2, kWhiteValue = 3, kGamma = 4 };

    // The owning page's values (0-255 scale; gamma in thousandths).
    void SetLevels(std::uint8_t black, std::uint8_t white, std::uint8_t whiteValue,
                   std::uint16_t gamma);
    // The levels curve from a 256-entry table of 8-bit outputs.
    void SetCurve(const std::uint8_t* lut);

    std::uint8_t Black() const { return black_; }
    std::uint8_t White() const { return white_; }
    std::uint8_t WhiteValue() const { return whiteValue_; }
    std::uint16_t Gamma() const { return gamma_; }
    DragMode Dragging() const { return drag_; }

    void Draw(ui::DC& dc) override;

private:
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM lParam);
    ui::LRESULT OnMouseMove(ui::WPARAM, ui::LPARAM lParam);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM lParam);
    void UpdateFrom(int x, int y);
    void NotifyParent();

    std::uint8_t black_ = 0;
    std::uint8_t white_ = 255;
    std::uint8_t whiteValue_ = 255;
    std::uint16_t gamma_ = 1000;
    std::array<std::uint8_t, kPoints> curve_{};
    DragMode drag_ = kNone;
    // Hit areas in plot coordinates, rebuilt at every paint: black, white,
    // white value, gamma.
    std::array<ui::Rect, 4> markers_{};
};

}  // namespace orva::capture
