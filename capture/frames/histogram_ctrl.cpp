/*
 * Turns counts per level into curve heights, paints them over axes, and lets the user drag markers
 * drawn on top. Layout has to run first: SetData scales its tables to the plot height stored
 * there, and a new layout discards them. SetData asks for a paint, and OnPaint calls the virtual
 * Draw, where the levels control adds its curve and markers to the base plot. Those markers then
 * serve the mouse handlers as hit areas, and a drag changes the levels and posts a message to the
 * parent. Plot size and tables are shared under one lock; levels, curve and markers have none.
 */
#include "capture/frames/histogram_ctrl.h"

#include <cmath>

#include "capture/app_messages.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

constexpr ui::COLORREF kRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kGreen = ui::RGB(0, 220, 0);
constexpr ui::COLORREF kBlue = ui::RGB(0, 0, 255);
constexpr ui::COLORREF kAxes = ui::RGB(128, 128, 128);

ui::Pen SolidPen(ui::COLORREF colour) { return ui::Pen{ui::Pen::Style::Solid, 1, colour}; }

void Curve(ui::DC& dc, const CHistogramCtrl::Heights& heights,
           const std::array<std::int32_t, CHistogramCtrl::kPoints>& x, std::int32_t h,
           ui::COLORREF colour) {
    dc.SelectPen(SolidPen(colour));
    // Starts on the base line, so the first segment rises vertically at the left edge to the
    // height of level 0.
    dc.MoveTo(0, h);
    for (int i = 0; i < CHistogramCtrl::kPoints; ++i) dc.LineTo(x[i], heights[i]);
}

}  // namespace

ORVA_BEGIN_MESSAGE_MAP(CHistogramCtrl, ui::Static)
ui::OnMessageEntry<&CHistogramCtrl::OnPaint>(ui::WM_PAINT),
    ui::OnMessageEntry<&CHistogramCtrl::OnEraseBackground>(ui::WM_ERASEBKGND),
    ORVA_END_MESSAGE_MAP()

        std::int32_t CHistogramCtrl::CountHeight(std::uint32_t count, std::int32_t h) {
    // Each doubling of the count rises by a twentieth of the plot, so 2^20 reaches the top and
    // larger counts are held at 0. With h = 200, a count of 1024 rises 10 * 10 = 100 and is drawn
    // at 100. Counts of 0 and 1 both lie on the base line.
    double v = 0.0;
    if (count > 0) v = std::log10(static_cast<double>(count)) * (h / 20.0) / std::log10(2.0);
    const std::int32_t height = h - static_cast<std::int32_t>(v + 0.5);
    return height < 0 ? 0 : height;
}

void CHistogramCtrl::Layout() {
    client_ = GetClientRect();
    sys::CheckedLock hold(lock_);
    // The heights were computed for the old plot size, so nothing but the axes is drawn until the
    // next SetData.
    data_.hasData = false;
    plot_.w = client_.Width() - 2 * kMargin;
    plot_.h = client_.Height() - 2 * kMargin;
}

CHistogramCtrl::Plot CHistogramCtrl::PlotSize() const {
    sys::CheckedLock hold(lock_);
    return plot_;
}

bool CHistogramCtrl::HasData() const {
    sys::CheckedLock hold(lock_);
    return data_.hasData;
}

CHistogramCtrl::Heights CHistogramCtrl::CurveHeights(int channel) const {
    sys::CheckedLock hold(lock_);
    // A channel outside 0 to 2 yields the green or grey table.
    return data_.heights[channel < 0 || channel > 2 ? 1 : channel];
}

void CHistogramCtrl::SetData(const CHistogramCalc& histograms) {
    Plot plot;
    {
        // Only the size is read here, so the lock is not held while the logarithms are computed.
        sys::CheckedLock hold(lock_);
        plot = plot_;
    }
    // Built aside: the calculator may change once this returns, and a paint
    // never sees half a table.
    Data next;
    next.hasData = true;
    next.colour = histograms.IsColour();
    const bool scaled = useScaledHistograms;
    for (int c = 0; c < 3; ++c) {
        // A grey source fills table 1 alone; Draw does not read the other two when colour is
        // false.
        if (!next.colour && c != 1) continue;
        // The choice is made per channel, so one without a valid scaled histogram falls back to
        // its plain counts while the others stay scaled.
        const CHistogramCalc::Histogram& counts = next.colour && scaled && histograms.ScaledValid(c)
                                                      ? histograms.Scaled(c)
                                                      : histograms.Channel(c);
        for (int i = 0; i < kPoints; ++i) next.heights[c][i] = CountHeight(counts[i], plot.h);
    }
    {
        sys::CheckedLock hold(lock_);
        // A layout in between made the tables stale.
        if (plot_.w != plot.w || plot_.h != plot.h) return;
        data_ = next;
    }
    // Asked for after the lock is released, since painting takes the same lock.
    ui::InvalidateRect(GetHwnd(), nullptr, true);
}

ui::LRESULT CHistogramCtrl::OnPaint(ui::WPARAM, ui::LPARAM) {
    ui::PaintStruct ps;
    ui::DC dc = BeginPaint(ps);
    Draw(dc);
    EndPaint(ps);
    return 0;
}

void CHistogramCtrl::Draw(ui::DC& dc) {
    Plot plot;
    Data data;
    {
        sys::CheckedLock hold(lock_);
        plot = plot_;
        data = data_;
    }
    // The erase handler paints nothing, so this fill is what removes the previous curves.
    dc.FillSolidRect(client_, ui::kWhite);
    dc.FrameRect(client_, ui::Brush::Solid(ui::kBlack));
    // A control too small for a plot shows only its frame.
    if (!plot.Usable()) return;

    // From here on (0, 0) is the plot's top left corner. The old origin is put back at the end
    // because a derived Draw goes on using the same device context.
    const ui::Point old = dc.SetViewportOrg({kMargin, kMargin});
    std::array<std::int32_t, kPoints> x{};
    for (int i = 0; i < kPoints; ++i) x[i] = X(i, plot);
    if (data.hasData) {
        if (data.colour) {
            // Green comes last and covers the other two where the curves meet.
            Curve(dc, data.heights[0], x, plot.h, kRed);
            Curve(dc, data.heights[2], x, plot.h, kBlue);
            Curve(dc, data.heights[1], x, plot.h, kGreen);
        } else {
            Curve(dc, data.heights[1], x, plot.h, ui::kBlack);
        }
    }
    // The axes; the top edge stays open.
    dc.SelectPen(SolidPen(kAxes));
    dc.MoveTo(0, 0);
    dc.LineTo(0, plot.h);
    dc.LineTo(plot.w, plot.h);
    dc.LineTo(plot.w, 0);
    dc.SetViewportOrg(old);
}

// ---- Levels ----------------------------------------------------------------------------

ORVA_BEGIN_MESSAGE_MAP(CLevelsCtrl, CHistogramCtrl)
ui::OnMessageEntry<&CLevelsCtrl::OnLButtonDown>(ui::WM_LBUTTONDOWN),
    ui::OnMessageEntry<&CLevelsCtrl::OnMouseMove>(ui::WM_MOUSEMOVE),
    ui::OnMessageEntry<&CLevelsCtrl::OnLButtonUp>(ui::WM_LBUTTONUP),
    ORVA_END_MESSAGE_MAP()

        void CLevelsCtrl::SetLevels(std::uint8_t black, std::uint8_t white, std::uint8_t whiteValue,
                                    std::uint16_t gamma) {
    // Neither repaints nor notifies the parent; a caller that wants the new levels shown has to
    // ask for a paint.
    black_ = black;
    white_ = white;
    whiteValue_ = whiteValue;
    gamma_ = gamma;
}

void CLevelsCtrl::SetCurve(const std::uint8_t* lut) {
    if (lut == nullptr) return;
    // The curve is fixed to the plot height of this moment and Layout does not rescale it, so it
    // has to be set again after the size changes.
    const std::int32_t h = PlotSize().h;
    for (int i = 0; i < kPoints; ++i)
        curve_[i] = static_cast<std::uint8_t>(h - ((lut[i] * h) >> 8));
}

void CLevelsCtrl::Draw(ui::DC& dc) {
    CHistogramCtrl::Draw(dc);
    const Plot plot = PlotSize();
    if (!plot.Usable()) {
        // Empties the hit areas, so none from an earlier, larger layout remain.
        markers_ = {};
        return;
    }
    const ui::Point old = dc.SetViewportOrg({kMargin, kMargin});
    dc.SelectPen(ui::Pen{ui::Pen::Style::Solid, 1, ui::kBlack});
    // Black may be dragged past white, so the ends are sorted before the curve is drawn between
    // them.
    const int lo = black_ < white_ ? black_ : white_;
    const int hi = black_ < white_ ? white_ : black_;
    const int h = plot.h;
    const int w = plot.w;

    dc.MoveTo(X(lo, plot), curve_[lo]);
    for (int i = lo; i <= hi; ++i) dc.LineTo(X(i, plot), curve_[i]);

    const int xb = X(black_, plot);
    dc.MoveTo(xb, 0);
    dc.LineTo(xb, h);
    // The markers lie partly outside the plot but reach only 7 pixels into the margin of 10, so
    // they stay within the control.
    markers_[0] = ui::Rect{xb - 3, h, xb + 3, h + 7};

    const int xw = X(white_, plot);
    dc.MoveTo(xw, h);
    dc.LineTo(xw, 0);
    markers_[1] = ui::Rect{xw - 3, -7, xw + 3, 0};

    // Measured from the base line: with h = 200, a white value of 128 gives 200 - 100 = 100.
    const int yv = h - ((h * whiteValue_) >> 8);
    dc.MoveTo(xw, yv);
    dc.LineTo(w, yv);
    markers_[2] = ui::Rect{w, yv - 3, w + 7, yv + 3};

    // The gamma marker sits on the curve halfway between the levels: 0 and 255 give level 127.
    const int m = lo + ((hi - lo) >> 1);
    const int xm = X(m, plot);
    const int ym = curve_[m];
    markers_[3] = ui::Rect{xm - 3, ym - 3, xm + 3, ym + 3};

    for (const ui::Rect& r : markers_) dc.FillSolidRect(r, ui::kBlack);
    dc.SetViewportOrg(old);
}

ui::LRESULT CLevelsCtrl::OnLButtonDown(ui::WPARAM, ui::LPARAM lParam) {
    if (!PlotSize().Usable()) return 0;
    // Moves the mouse point into the plot coordinates in which Draw stored the markers.
    const ui::Point p{ui::GetXParam(lParam) - kMargin, ui::GetYParam(lParam) - kMargin};
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        if (markers_[i].Contains(p)) {
            // Marker order and DragMode order must match, offset by one for kNone. Where markers
            // overlap, the lowest index wins.
            drag_ = static_cast<DragMode>(i + 1);
            // With the capture, moves and the release still arrive when the mouse leaves the
            // control.
            SetCapture();
            return 0;
        }
    }
    return 0;
}

ui::LRESULT CLevelsCtrl::OnMouseMove(ui::WPARAM, ui::LPARAM lParam) {
    if (drag_ == kNone) return 0;
    UpdateFrom(ui::GetXParam(lParam), ui::GetYParam(lParam));
    NotifyParent();
    return 0;
}

ui::LRESULT CLevelsCtrl::OnLButtonUp(ui::WPARAM, ui::LPARAM lParam) {
    if (drag_ == kNone) return 0;
    // The last position has to be applied while drag_ is still set, because UpdateFrom uses it to
    // choose the level.
    UpdateFrom(ui::GetXParam(lParam), ui::GetYParam(lParam));
    ReleaseCapture();
    drag_ = kNone;
    NotifyParent();
    return 0;
}

void CLevelsCtrl::UpdateFrom(int x, int y) {
    const Plot plot = PlotSize();
    if (!plot.Usable()) return;
    auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // The inverse of X: with a plot 512 wide, x = 266 gives 256 * 256 / 512 = 128. Clamping
    // precedes the narrowing, so a point left of the plot gives 0 instead of wrapping.
    const std::uint8_t xv = clamp(((x - kMargin) * 256) / plot.w);
    // Values grow upwards while y grows downwards; the top edge gives 256 and is held at 255.
    const std::uint8_t yv = clamp(256 - ((y - kMargin) * 256) / plot.h);
    switch (drag_) {
        case kBlack:
            black_ = xv;
            break;
        case kWhite:
            white_ = xv;
            break;
        case kWhiteValue:
            whiteValue_ = yv;
            break;
        case kGamma:
            // These two cases keep the logarithm finite and its result positive. They also cover a
            // white value of 0, so the division below never sees it.
            if (yv == 0) {
                gamma_ = 65535;
            } else if (yv >= whiteValue_) {
                gamma_ = 0;
            } else {
                // The ratio of the logarithms first: half the white value is
                // exactly 1000.
                const double g =
                    1000.0 * (std::log(static_cast<double>(yv) / whiteValue_) / std::log(0.5));
                // Dragging the midpoint down to a quarter of the white value gives about 2000.
                gamma_ = g > 65535.0 ? 65535 : g < 0.0 ? 0 : static_cast<std::uint16_t>(g);
            }
            break;
        default:
            break;
    }
}

void CLevelsCtrl::NotifyParent() {
    // The message carries only the control's ID and window, so the parent has to read the new
    // levels from the control.
    ui::PostMessage(GetParentHwnd(), WMA_CONTROL_CHANGED, GetDlgCtrlID(),
                    static_cast<ui::LPARAM>(GetHwnd()));
}

}  // namespace orva::capture
