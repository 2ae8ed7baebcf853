// The views of the capture application: the windows that show images.
//
// - CViewScrollSelect: a scroll view with a rubber-band selection rectangle
//   drawn with the left mouse button.
// - CViewBuffer: a CViewScrollSelect that owns an image document and draws
//   the document's display output one screen pixel per output pixel.
//   Snapshot windows and opened images use it.
// - CViewLive: a CViewBuffer that makes its document's camera session the
//   current session when it is activated (live preview, plug-in preview).
//
// The frames create CViewBuffer and CViewLive by their runtime-class records.
// The document is shared-owned (the camera manager's buffer map holds it
// too), so the view holds it through a small document class of its own whose
// three hooks reach the view only through its window handle: they invalidate,
// post or bring to top, which is safe from the document's worker thread and
// harmless once the window is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "capture/display/image_doc.h"
#include "platform/ui/frame.h"
#include "platform/ui/surface.h"

namespace orva::capture {

class CViewScrollSelect : public ui::CScrollView {
    ORVA_DECLARE_DYNAMIC(CViewScrollSelect)
public:
    // Writes the normalised selection; true when it is at least 2 x 2 pixels.
    virtual bool GetSelection(ui::Rect* rect) const;
    // Sets the selection (null: none) and ends a drag; nothing is repainted.
    virtual void SetSelection(const ui::Rect* rect);
    // The user finished a selection.
    virtual void OnSelectionChanged() {}

    ui::Point SelectionStart() const { return start_; }
    ui::Point SelectionEnd() const { return end_; }
    bool IsDragging() const { return dragging_; }

    // Draws the selection outline: 2-pixel red dashes.
    void OnDraw(ui::DC* dc) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

    static constexpr ui::COLORREF kSelectionColour = ui::RGB(255, 0, 0);
    static constexpr int kSelectionPenWidth = 2;

protected:
    // Draws the outline onto `dc` (logical coordinates).
    void DrawSelection(ui::DC* dc) const;

private:
    // The mouse point of a message in logical (scrolled) coordinates.
    ui::Point LogicalPoint(ui::LPARAM lParam);
    void InvalidateSelection();
    void OnLButtonDown(ui::Point p);
    void OnMouseMove(ui::Point p);
    void OnLButtonUp(ui::Point p);

    ui::Point start_;
    ui::Point end_;
    bool dragging_ = false;
};

class CViewBuffer : public CViewScrollSelect {
    ORVA_DECLARE_DYNCREATE(CViewBuffer)
public:
    CViewBuffer();
    ~CViewBuffer() override;

    // The view's image document (lives as long as the view).
    CImageDoc& GetDocument() const { return *document_; }
    const std::shared_ptr<CImageDoc>& DocumentPtr() const { return document_; }
    std::uint32_t DocumentId() const;

    // Output frames drawn so far (any thread), and the size of the last one
    // fetched by a paint (0 x 0 before the first).
    std::uint64_t PaintedFrames() const { return painted_.load(); }
    ui::Size OutputSize() const { return {outputWidth_, outputHeight_}; }

    // The process-wide size of the last output that changed a view's scroll
    // size; tests reset it.
    static ui::Size LastOutputSize();
    static void ResetLastOutputSize();

    // Document hooks; safe on any thread (they only invalidate, post or
    // bring the window to the top).
    void OnDocActivate();
    void OnImageChanged();
    void OnRoiChanged();

    bool PreCreateWindow(ui::CreateParams& params) override;
    void OnInitialUpdate() override;
    void OnActivateView(bool activate, ui::CView* activateView, ui::CView* deactiveView) override;
    void OnDraw(ui::DC* dc) override;
    void OnSelectionChanged() override;
    ui::COLORREF BackgroundColor() const override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    class Document;

    // Draws the last output's outside strips in the workspace colour.
    void EraseBackground(ui::DC* dc);
    // Step 4 of a paint: a new output size moves the scroll position.
    void ResizeScroll(int width, int height);

    std::shared_ptr<CImageDoc> document_;
    Document* hooks_ = nullptr;  // the document_ object, as its own class
    ui::BitmapInfo bitmap_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::atomic<std::uint64_t> painted_{0};
};

class CViewLive : public CViewBuffer {
    ORVA_DECLARE_DYNCREATE(CViewLive)
public:
    void OnActivateView(bool activate, ui::CView* activateView, ui::CView* deactiveView) override;
};

}  // namespace orva::capture
