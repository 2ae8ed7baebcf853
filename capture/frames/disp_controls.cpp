/*
 * Ties a display page to the camera manager's current document. Activation registers the page with
 * the manager and the document and refreshes it; deactivation takes both registrations back.
 * Notifications only post a message, and its handler calls the page's Refresh.
 */
#include "capture/frames/disp_controls.h"

#include "capture/app_messages.h"
#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

CCameraManager* Manager() { return CCameraManager::Instance(); }

}  // namespace

ORVA_BEGIN_MESSAGE_MAP(CDispctl, ui::CPropertyPage)
ui::OnMessageEntry<&CDispctl::OnRefresh>(WMA_REFRESH),
    ORVA_END_MESSAGE_MAP()

        CDispctl::CDispctl(ui::UINT templateId, const std::string& caption)
    : ui::CPropertyPage(CaptureModule(), templateId, caption) {}

// The page keeps an id, not a pointer, and looks the document up for each use. The result may be
// null; otherwise it keeps the document alive while the caller holds it.
std::shared_ptr<CImageDoc> CDispctl::Document() const {
    CCameraManager* manager = Manager();
    return manager != nullptr ? manager->FindBuffer(docId_.load()) : nullptr;
}

std::shared_ptr<CCameraSession> CDispctl::CurrentSession() {
    CCameraManager* manager = Manager();
    return manager != nullptr ? manager->FindSession(manager->CurrentSessionId()) : nullptr;
}

// On false params is left untouched, so callers must stop there.
bool CDispctl::ReadParams(DisplayParams& params) const {
    const auto document = Document();
    if (!document) return false;
    document->GetPipelineParams(&params);
    return true;
}

void CDispctl::WriteParams(const DisplayParams& params) const {
    if (const auto document = Document()) document->SetPipelineParams(&params);
}

bool CDispctl::OnSetActive() {
    const bool active = CPropertyPage::OnSetActive();
    if (active) {
        if (CCameraManager* manager = Manager()) {
            // Observing starts before the id is read, so a change of document after the read is
            // still reported through OnStateChanged.
            manager->AddObserver(this);
            docId_ = manager->CurrentBufferId();
        }
        if (const auto document = Document()) document->AddImageListener(this);
        Refresh();
    }
    return active;
}

bool CDispctl::OnKillActive() {
    const auto document = Document();
    if (document) document->RemoveImageListener(this);
    if (CCameraManager* manager = Manager()) manager->RemoveObserver(this);
    if (document) document->RemoveDisplayListener(this);
    return CPropertyPage::OnKillActive();
}

void CDispctl::OnImageRefreshed(CImageDoc&) { ui::PostMessage(GetHwnd(), WMA_REFRESH, 0, 0); }

void CDispctl::OnStateChanged() {
    // The old document must be looked up before docId_ is overwritten; afterwards it could not be
    // found and the page would stay registered with it.
    if (const auto old = Document()) old->RemoveImageListener(this);
    CCameraManager* manager = Manager();
    docId_ = manager != nullptr ? manager->CurrentBufferId() : 0;
    if (const auto document = Document()) document->AddImageListener(this);
    ui::PostMessage(GetHwnd(), WMA_REFRESH, 0, 0);
}

ui::LRESULT CDispctl::OnRefresh(ui::WPARAM, ui::LPARAM) {
    Refresh();
    return 0;
}

// ---- The sheet --------------------------------------------------------------------------

CDispControls::CDispControls(const std::string& caption, ui::Window* parentFrame)
    : CModelessSheet(caption, parentFrame) {
    // The pages are members passed by address, so they exist as long as the sheet object does.
    AddPage(&basic_);
    AddPage(&levels_);
}

}  // namespace orva::capture
