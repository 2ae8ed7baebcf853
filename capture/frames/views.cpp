#include "capture/frames/views.h"

#include <algorithm>
#include <array>

#include "capture/app_messages.h"
#include "capture/camera_manager.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"
#include "platform/ui/ui_thread.h"

namespace orva::capture {

using ui::LPARAM;
using ui::LRESULT;
using ui::Point;
using ui::Rect;
using ui::UINT;
using ui::WPARAM;

namespace {

// The pipeline's output formats a view draws: mono 8-bit and 32-bit
// blue-green-red-pad.
constexpr std::uint32_t kFormatMono8 = 2;
constexpr std::uint32_t kFormatBgrx32 = 11;
// The scroll size of a view that has not drawn an output yet.
constexpr int kInitialScrollSize = 100;

// The process-wide size of the last output that changed a view's scroll size.
std::atomic<int> g_lastWidth{0};
std::atomic<int> g_lastHeight{0};

// The grey ramp the mono output is drawn through.
const std::array<ui::COLORREF, 256>& GreyRamp() {
    static const std::array<ui::COLORREF, 256> ramp = [] {
        std::array<ui::COLORREF, 256> r{};
        for (int i = 0; i < 256; ++i) r[static_cast<std::size_t>(i)] = ui::RGB(i, i, i);
        return r;
    }();
    return ramp;
}

// The new scroll position on one axis after the output size changed from
// `oldSize` to `size`: the point at the window centre stays there when the
// view was scrolled vertically and an output was drawn before; otherwise
// the output's centre meets the window's.
int CentredPosition(int size, int oldSize, int pos, int client, int lastSize, int verticalPos) {
    if (lastSize != 0 && verticalPos != 0 && oldSize > 0) {
        const double moved =
            static_cast<double>(size) / oldSize * (pos + client * 0.5) - client * 0.5;
        const int next = static_cast<int>(moved);
        return next < 0 || client >= size ? 0 : next;
    }
    return (size - client) / 2;
}

}  // namespace

// --- CViewScrollSelect -------------------------------------------------------

ORVA_IMPLEMENT_DYNAMIC(CViewScrollSelect, ui::CScrollView)

bool CViewScrollSelect::GetSelection(Rect* rect) const {
    Rect r{std::min(start_.x, end_.x), std::min(start_.y, end_.y), std::max(start_.x, end_.x),
           std::max(start_.y, end_.y)};
    if (rect != nullptr) *rect = r;
    return r.right >= r.left + 2 && r.bottom >= r.top + 2;
}

void CViewScrollSelect::SetSelection(const Rect* rect) {
    if (rect != nullptr) {
        start_ = {rect->left, rect->top};
        end_ = {rect->right, rect->bottom};
    } else {
        start_ = end_ = {};
    }
    dragging_ = false;
}

void CViewScrollSelect::OnDraw(ui::DC* dc) { DrawSelection(dc); }

void CViewScrollSelect::DrawSelection(ui::DC* dc) const {
    if (start_.x == end_.x && start_.y == end_.y) return;
    const ui::Pen old =
        dc->SelectPen(ui::Pen{ui::Pen::Style::Dash, kSelectionPenWidth, kSelectionColour});
    dc->MoveTo(start_.x, start_.y);
    dc->LineTo(start_.x, end_.y);
    dc->LineTo(end_.x, end_.y);
    dc->LineTo(end_.x, start_.y);
    dc->LineTo(start_.x, start_.y);
    dc->SelectPen(old);
}

Point CViewScrollSelect::LogicalPoint(LPARAM lParam) {
    ui::DC dc = GetDC();
    OnPrepareDC(&dc);
    return dc.DPtoLP(Point{ui::GetXParam(lParam), ui::GetYParam(lParam)});
}

void CViewScrollSelect::InvalidateSelection() {
    Rect r;
    if (!GetSelection(&r)) return;
    const Point scroll = GetScrollPosition();
    InvalidateRect(
        Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}.Offset(-scroll.x, -scroll.y), true);
}

void CViewScrollSelect::OnLButtonDown(Point p) {
    InvalidateSelection();
    start_ = end_ = p;
    dragging_ = true;
    SetCapture();
}

void CViewScrollSelect::OnMouseMove(Point p) {
    if (!dragging_) return;
    InvalidateSelection();
    end_ = p;
}

void CViewScrollSelect::OnLButtonUp(Point p) {
    if (!dragging_) return;
    InvalidateSelection();
    end_ = p;
    dragging_ = false;
    ReleaseCapture();
    // Less than 2 pixels in either direction leaves no selection.
    if (!GetSelection(nullptr)) end_ = start_;
    OnSelectionChanged();
}

LRESULT CViewScrollSelect::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case ui::WM_LBUTTONDOWN:
            OnLButtonDown(LogicalPoint(lParam));
            break;  // the base makes the view the active one
        case ui::WM_MOUSEMOVE:
            OnMouseMove(LogicalPoint(lParam));
            return 0;
        case ui::WM_LBUTTONUP:
            OnLButtonUp(LogicalPoint(lParam));
            return 0;
        default:
            break;
    }
    return ui::CScrollView::WindowProc(message, wParam, lParam);
}

// --- CViewBuffer -------------------------------------------------------------

// The view's image document. Its hooks run on the document's worker thread or
// on the thread on which the camera session reports changed settings, so they
// reach the view only through its window handle with calls that are safe
// from any thread; once the window is gone they do nothing.
class CViewBuffer::Document final : public CImageDoc {
public:
    Document() : CImageDoc(Token{}) {}
    // Stops the worker before this class's hooks go away.
    ~Document() override { Close(); }

    static std::shared_ptr<Document> Make() {
        auto doc = std::make_shared<Document>();
        doc->RegisterWithManager();
        return doc;
    }

    void SetWindow(ui::HWND hwnd) { hwnd_.store(hwnd); }

    void OnDocActivate() override {
        if (const ui::HWND hwnd = hwnd_.load(); hwnd != 0) ui::BringWindowToTop(hwnd);
    }
    void OnImageChanged() override {
        if (const ui::HWND hwnd = hwnd_.load(); hwnd != 0) ui::InvalidateRect(hwnd, nullptr, false);
    }
    void OnRoiChanged() override {
        if (const ui::HWND hwnd = hwnd_.load(); hwnd != 0) {
            ui::PostMessage(hwnd, WMA_SELECTION_CHANGED, 0, 0);
        }
    }

private:
    std::atomic<ui::HWND> hwnd_{0};
};

ORVA_IMPLEMENT_DYNCREATE(CViewBuffer, CViewScrollSelect)

CViewBuffer::CViewBuffer() {
    auto doc = Document::Make();
    hooks_ = doc.get();
    document_ = std::move(doc);
    bitmap_.palette = GreyRamp().data();
    CImageDoc& document = *document_;
    document.Lock();
    document.GetPipeline().SetDisplayDepth8(true);
    document.Unlock();
}

CViewBuffer::~CViewBuffer() {
    hooks_->SetWindow(0);
    document_->Close();
}

std::uint32_t CViewBuffer::DocumentId() const { return document_->Id(); }

ui::Size CViewBuffer::LastOutputSize() { return {g_lastWidth.load(), g_lastHeight.load()}; }

void CViewBuffer::ResetLastOutputSize() {
    g_lastWidth = 0;
    g_lastHeight = 0;
}

void CViewBuffer::OnDocActivate() { hooks_->OnDocActivate(); }
void CViewBuffer::OnImageChanged() { hooks_->OnImageChanged(); }
void CViewBuffer::OnRoiChanged() { hooks_->OnRoiChanged(); }

bool CViewBuffer::PreCreateWindow(ui::CreateParams& params) {
    // The window class of the view: no class style, the arrow cursor, and the
    // workspace colour as its brush (BackgroundColor); nothing else changes.
    return CViewScrollSelect::PreCreateWindow(params);
}

ui::COLORREF CViewBuffer::BackgroundColor() const {
    return ui::GetSysColor(ui::COLOR_APPWORKSPACE);
}

void CViewBuffer::OnInitialUpdate() {
    CViewScrollSelect::OnInitialUpdate();
    SetScrollSizes(ui::MM_TEXT, ui::Size{kInitialScrollSize, kInitialScrollSize});
}

void CViewBuffer::OnActivateView(bool activate, ui::CView* activateView, ui::CView* deactiveView) {
    if (activate) {
        if (CCameraManager* manager = CCameraManager::Instance()) manager->SetState(DocumentId());
    }
    CViewScrollSelect::OnActivateView(activate, activateView, deactiveView);
}

void CViewBuffer::ResizeScroll(int width, int height) {
    const ui::Size old = GetTotalSize();
    const Rect client = GetClientRect();
    const int cw = client.Width();
    const int ch = client.Height();
    const Point pos = GetScrollPosition();
    SetScrollSizes(ui::MM_TEXT, ui::Size{width, height});
    // Both axes test the vertical position, as the centring always did.
    const int nx = CentredPosition(width, old.cx, pos.x, cw, g_lastWidth.load(), pos.y);
    g_lastWidth = width;
    const int ny = CentredPosition(height, old.cy, pos.y, ch, g_lastHeight.load(), pos.y);
    g_lastHeight = height;
    ScrollToPosition(Point{std::max(0, nx), std::max(0, ny)});
    Invalidate(true);
}

void CViewBuffer::OnDraw(ui::DC* dc) {
    CImageDoc& doc = *document_;
    doc.Lock();
    CDisplayPipeline& pipeline = doc.GetPipeline();
    Orva_Frame frame{};
    if (!pipeline.GetNewestFrame(&frame, nullptr)) {
        doc.Unlock();
        return;
    }
    const int bytes = frame.format == kFormatMono8 ? 1 : frame.format == kFormatBgrx32 ? 4 : 0;
    const int w = static_cast<int>(std::min<std::uint32_t>(frame.width, 0x7FFFFFFF / 4));
    const int h = static_cast<int>(std::min<std::uint32_t>(frame.height, 0x7FFFFFFF));
    // The rows are packed: each one starts right after the one before. An
    // output whose rows would not fit the buffer, or with no pixels, is not
    // drawn and leaves the scroll size alone.
    const std::uint64_t stride = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(bytes);
    const std::uint64_t available = frame.bufferSize != 0 ? frame.bufferSize : frame.size;
    if (bytes == 0 || w == 0 || h == 0 || frame.pBuffer == nullptr ||
        stride * static_cast<std::uint64_t>(h) > available) {
        pipeline.ReleaseFrame();
        doc.Unlock();
        return;
    }
    outputWidth_ = w;
    outputHeight_ = h;
    const ui::Size total = GetTotalSize();
    if (total.cx != w || total.cy != h) ResizeScroll(w, h);
    bitmap_.width = w;
    bitmap_.height = -h;
    bitmap_.bitCount = bytes * 8;
    bitmap_.stride = static_cast<int>(stride);
    dc->StretchDIBits(0, 0, w, h, 0, 0, w, h, frame.pBuffer, bitmap_);
    pipeline.ReleaseFrame();
    doc.Unlock();
    painted_.fetch_add(1);
    DrawSelection(dc);
}

void CViewBuffer::EraseBackground(ui::DC* dc) {
    const Rect clip = dc->GetClipBox();
    const ui::Brush old = dc->SelectBrush(ui::Brush::System(ui::COLOR_APPWORKSPACE));
    if (clip.right > outputWidth_) {
        dc->PatBlt(outputWidth_, clip.top, clip.right - outputWidth_, clip.bottom);
    }
    dc->PatBlt(clip.left, outputHeight_, outputWidth_, clip.bottom);
    dc->SelectBrush(old);
}

void CViewBuffer::OnSelectionChanged() {
    Rect r;
    DocRect rect;
    if (GetSelection(&r)) {
        // A drag that left the window to the left or the top starts at 0.
        const int left = std::max(0, r.left);
        const int top = std::max(0, r.top);
        rect = DocRect{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                       static_cast<std::uint32_t>(std::max(0, r.right - left)),
                       static_cast<std::uint32_t>(std::max(0, r.bottom - top))};
    }
    document_->SetRoi(rect);
}

LRESULT CViewBuffer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case ui::WM_CREATE:
            hooks_->SetWindow(GetHwnd());
            break;
        case ui::WM_ERASEBKGND:
            if (wParam != 0) EraseBackground(reinterpret_cast<ui::DC*>(wParam));
            return 1;
        case WMA_SELECTION_CHANGED: {
            const DocRect roi = document_->GetRoi();
            const Rect r{static_cast<int>(roi.x), static_cast<int>(roi.y),
                         static_cast<int>(roi.x + roi.width), static_cast<int>(roi.y + roi.height)};
            SetSelection(&r);
            return 0;
        }
        case ui::WM_DESTROY: {
            hooks_->SetWindow(0);
            ui::UiThread* thread = ui::UiThread::Current();
            ui::Window* main = thread != nullptr ? thread->GetMainWnd() : nullptr;
            const ui::HWND target = main != nullptr ? main->GetHwnd() : GetTopLevelHwnd();
            ui::PostMessage(target, WMA_CHILD_CLOSED, static_cast<WPARAM>(GetHwnd()), 0);
            break;
        }
        default:
            break;
    }
    return CViewScrollSelect::WindowProc(message, wParam, lParam);
}

// --- CViewLive ---------------------------------------------------------------

ORVA_IMPLEMENT_DYNCREATE(CViewLive, CViewBuffer)

void CViewLive::OnActivateView(bool activate, ui::CView* activateView, ui::CView* deactiveView) {
    if (activate) {
        const std::uint32_t session = GetDocument().SessionId();
        CCameraManager* manager = CCameraManager::Instance();
        if (session != 0 && manager != nullptr) manager->SetCurrentCamera(session);
    }
    CViewBuffer::OnActivateView(activate, activateView, deactiveView);
}

}  // namespace orva::capture
