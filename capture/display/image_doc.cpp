/*
 * Shows and saves one image, taken either from a running camera session or from a buffer of its
 * own. For a live image the session announces each frame through OnFrame, a worker thread then
 * runs Update, and Update refreshes the pipeline, which draws on the frame store, before it tells
 * the view. Changed parameters take the same path on the caller's thread. docLock_ covers store,
 * pipeline and region, listsLock_ the two listener lists, and registering with the session is done
 * with listsLock_ released. A document must be shared-owned before it is registered, and Close
 * ends it.
 */
#include "capture/display/image_doc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "capture/camera_manager.h"
#include "capture/display/image_format.h"
#include "capture/frames/image_files.h"

namespace orva::capture {

// ---- Frame store --------------------------------------------------------------------------

bool CFrameStore::GetNewestFrame(Orva_Frame* frame, FrameHeader* header) {
    // Filled first and copied out at the end, so a failed fetch leaves the caller's records
    // untouched.
    Orva_Frame got{};
    FrameHeader gotHeader{};
    if (sessionId_ != 0) {
        // While holds are outstanding, further fetches go to the session already held, even if
        // SetSession has named another one since. That way every release goes back to the session
        // that gave the frame.
        std::shared_ptr<CCameraSession> session = heldSession_;
        if (!session) {
            CCameraManager* manager = CCameraManager::Instance();
            session = manager != nullptr ? manager->FindSession(sessionId_) : nullptr;
        }
        if (!session || !session->GetNewestFrame(&got, &gotHeader)) return false;
        heldSession_ = std::move(session);
        ++holds_;
    } else {
        // After AllocBuffer the size is 0 until SetFrame fills in the record, so a still image
        // that is only half set up counts as no frame.
        if (!buffer_ || frame_.size == 0) return false;
        got = frame_;
        if (headerValid_) gotHeader = header_;
    }
    // These two outlive the release, so format and bit depth can still be asked for when no frame
    // is held.
    bitDepth_ = got.bitDepth;
    format_ = got.format;
    held_ = true;
    if (frame != nullptr) *frame = got;
    if (header != nullptr) *header = gotHeader;
    return true;
}

void CFrameStore::ReleaseFrame() {
    // A still frame takes no hold, so releasing one just clears the flag. The session pointer is
    // dropped with the last hold: two fetches need two releases.
    if (heldSession_ && holds_ > 0) {
        heldSession_->ReleaseNewestFrame();
        if (--holds_ == 0) heldSession_.reset();
    }
    held_ = false;
}

std::uint8_t* CFrameStore::AllocBuffer(std::uint32_t size) {
    sessionId_ = 0;
    // The old pixels are freed before the new block is requested, so both never take memory at
    // once. The record is cleared too, as its pointer would otherwise dangle if the allocation
    // fails.
    buffer_.reset();
    frame_.pBuffer = nullptr;
    frame_.bufferSize = 0;
    frame_.size = 0;
    // A size of 0 still allocates one byte, so null means failure and nothing else. The memory
    // starts zeroed.
    buffer_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
    if (!buffer_) return nullptr;
    frame_.pBuffer = buffer_.get();
    frame_.bufferSize = size;
    return buffer_.get();
}

void CFrameStore::SetFrame(const Orva_Frame* frame) {
    if (frame == nullptr) return;
    // The incoming record points at memory of the caller. Keeping our own pointer and size makes
    // frame_ describe the store's buffer whatever the caller does with its own.
    void* const buffer = frame_.pBuffer;
    const std::uint32_t bufferSize = frame_.bufferSize;
    frame_ = *frame;
    frame_.pBuffer = buffer;
    frame_.bufferSize = bufferSize;
}

void CFrameStore::SetHeader(const FrameHeader& header) {
    header_ = header;
    // Stays set when AllocBuffer replaces the pixels, so each new image needs its own SetHeader or
    // it is shown with the previous header.
    headerValid_ = true;
}

// ---- Document -----------------------------------------------------------------------------

std::shared_ptr<CImageDoc> CImageDoc::Create() {
    auto doc = std::make_shared<CImageDoc>(Token{});
    // Registration uses shared_from_this, which works only once make_shared has finished, so the
    // constructor cannot do it.
    doc->RegisterWithManager();
    return doc;
}

void CImageDoc::RegisterWithManager() {
    // A non-zero id means the document is already registered; a second call changes nothing.
    if (docId_ != 0) return;
    if (CCameraManager* manager = CCameraManager::Instance())
        docId_ = manager->RegisterBuffer(shared_from_this());
}

CImageDoc::CImageDoc(Token) : pipeline_(&store_) {
    sys::CheckedRecursiveLock hold(docLock_);
    // Taken before anyone can change the pipeline, this copy is what GetDisplayDefaults later
    // returns.
    pipeline_.GetParams(&defaults_);
}

// Covers an owner that did not call Close; after an earlier Close this returns at once.
CImageDoc::~CImageDoc() { Close(); }

void CImageDoc::Close() {
    // The exchange lets one caller through, even when two threads close at the same time.
    if (closed_.exchange(true)) return;
    // The session is left before the worker is stopped, since a frame reported in between would
    // start the worker again through OnFrame.
    Detach();
    StopWorker();
    {
        sys::CheckedRecursiveLock hold(docLock_);
        store_.SetSession(0);
    }
    if (docId_ != 0) {
        if (CCameraManager* manager = CCameraManager::Instance()) manager->RemoveBuffer(docId_);
    }
}

std::shared_ptr<CCameraSession> CImageDoc::Session() const {
    // The id is read once, so the test and the lookup see the same value even if another thread
    // detaches meanwhile. The session is looked up on each call and not kept, so the document does
    // not prolong its life.
    const std::uint32_t id = sessionId_.load();
    CCameraManager* manager = CCameraManager::Instance();
    return id != 0 && manager != nullptr ? manager->FindSession(id) : nullptr;
}

void CImageDoc::Detach() {
    if (const auto session = Session()) {
        session->RemoveListener(this);
        session->RemoveDisplayListener(this);
        session->RemoveFrameListener(this);
        // Another document may have become the session's live one since; its id must not be wiped
        // here.
        if (docId_ != 0 && session->LiveDocId() == docId_) session->SetLiveDocId(0);
    }
    // Cleared last, because Session above still needs the id to find the listeners' session.
    sessionId_ = 0;
}

void CImageDoc::AttachCamera(std::uint32_t sessionId) {
    Detach();
    sessionId_ = sessionId;
    {
        sys::CheckedRecursiveLock hold(docLock_);
        // The store keeps its own copy of the id, read under docLock_ when a frame is fetched.
        store_.SetSession(sessionId);
    }
    if (sessionId == 0) return;
    const auto session = Session();
    if (!session) return;
    // The session is asked for histogram updates only if someone here wants them. With an empty
    // list AddDisplayListener registers later, when the first listener comes.
    bool display = false;
    {
        sys::CheckedLock hold(listsLock_);
        display = !displayListeners_.empty();
    }
    session->AddListener(this);
    session->AddFrameListener(this);
    if (display) session->AddDisplayListener(this);
    session->SetLiveDocId(docId_);
}

void CImageDoc::GetPipelineParams(DisplayParams* params) {
    sys::CheckedRecursiveLock hold(docLock_);
    pipeline_.GetParams(params);
}

void CImageDoc::SetPipelineParams(const DisplayParams* params) {
    {
        sys::CheckedRecursiveLock hold(docLock_);
        pipeline_.SetParams(params);
    }
    // Must be set before Update, which clears it and calls the image listeners. A refresh caused
    // by a new frame finds it false and leaves them alone.
    paramsChanged_ = true;
    Update();
}

void CImageDoc::GetDisplayDefaults(DisplayParams* params) {
    if (params == nullptr) return;
    DisplayParams current;
    GetPipelineParams(&current);
    *params = defaults_;
    for (int c = 0; c < 3; ++c)
        params->levels.channel[c].scale = current.levels.channel[c].scale;
}

void CImageDoc::BuildCurve8(std::uint8_t* table, std::uint16_t black, std::uint16_t white,
                            std::uint16_t whiteValue, std::uint16_t gamma, std::uint32_t scale) {
    sys::CheckedRecursiveLock hold(docLock_);
    CDisplayPipeline::BuildCurve8(table, black, white, whiteValue, gamma, scale);
}

namespace {

// First and last non-zero bin; 255 and 0 for a histogram without counts.
void Span(const CHistogramCalc::Histogram& h, std::uint32_t* first, std::uint32_t* last) {
    *first = 255;
    *last = 0;
    // An empty histogram keeps first at 255 and last at 0, values that change nothing in the
    // minimum and maximum AutoLevels takes over the channels.
    for (std::uint32_t i = 0; i < CHistogramCalc::kBins; ++i) {
        if (h[i] == 0) continue;
        *first = std::min(*first, i);
        *last = i;
    }
}

bool Empty(const CHistogramCalc::Histogram& h) {
    return std::all_of(h.begin(), h.end(), [](std::uint32_t v) { return v == 0; });
}

}  // namespace

// Measures under the lock, works out the levels without it, then locks again to store them. One
// black and one white are used for all channels, so their relation to each other is kept.
void CImageDoc::AutoLevels() {
    CHistogramCalc calc;
    DisplayParams params;
    {
        sys::CheckedRecursiveLock hold(docLock_);
        pipeline_.GetParams(&params);
        calc.SetScales(params.levels.channel[0].scale, params.levels.channel[1].scale,
                       params.levels.channel[2].scale);
        Orva_Frame frame{};
        // Nothing to measure: the levels stay as they are.
        if (!store_.GetNewestFrame(&frame, nullptr)) return;
        calc.Compute(&frame, mapped_.x, mapped_.y, mapped_.width, mapped_.height);
        // The counts are now in calc, so the frame can go back before the lock ends.
        store_.ReleaseFrame();
    }
    // The level table looks up its curve after scaling the input, so black and white are best read
    // from the scaled counts where there are any.
    const auto channel = [&calc](int c) -> const CHistogramCalc::Histogram& {
        return calc.ScaledValid(c) ? calc.Scaled(c) : calc.Channel(c);
    };
    std::vector<int> channels = {1};
    if (calc.IsColour()) channels = {1, 0, 2};
    // A histogram without counts leaves the levels as they are.
    if (std::all_of(channels.begin(), channels.end(), [&](int c) { return Empty(channel(c)); }))
        return;
    // The widest range wins: channels spanning 20 to 180 and 30 to 220 give low 20 and high 220.
    std::uint32_t low = 255, high = 0;
    for (int c : channels) {
        std::uint32_t first, last;
        Span(channel(c), &first, &last);
        low = std::min(low, first);
        high = std::max(high, last);
    }
    // Bins become 16-bit levels by a factor of 256: bin 16 gives 4096, bin 200 gives 51200. Bin
    // 255 would give 65280, so it is raised to 0xFFFF to reach the end of the range.
    const std::uint16_t black = low == 255 ? 0xFFFF : static_cast<std::uint16_t>(low * 256);
    const std::uint16_t white = high == 255 ? 0xFFFF : static_cast<std::uint16_t>(high * 256);
    {
        sys::CheckedRecursiveLock hold(docLock_);
        // Read again because the lock was free in between; other settings changed meanwhile
        // survive, and only black and white are replaced.
        pipeline_.GetParams(&params);
        for (LevelChannel& ch : params.levels.channel) {
            ch.black = black;
            ch.white = white;
        }
        pipeline_.SetParams(&params);
    }
    paramsChanged_ = true;
    Update();
}

CHistogramCalc* CImageDoc::GetHistogram() {
    if (!IsLive()) return &histograms_;
    const auto session = Session();
    return session ? &session->Histograms() : nullptr;
}

std::uint16_t CImageDoc::FrameBitDepth() {
    sys::CheckedRecursiveLock hold(docLock_);
    return store_.LastBitDepth();
}

bool CImageDoc::IsBayer() {
    sys::CheckedRecursiveLock hold(docLock_);
    // The format of the last frame fetched, which remains known after its release.
    const std::uint32_t f = store_.LastFormat();
    return f == cvfmtBayer8 || f == cvfmtBayer16;
}

bool CImageDoc::IsColour() {
    sys::CheckedRecursiveLock hold(docLock_);
    const std::uint32_t f = store_.LastFormat();
    // Bayer counts as colour although it stores one sample per pixel.
    return f == cvfmtBayer8 || f == cvfmtBayer16 || f == cvfmtBgr24 || f == cvfmtRgb48 ||
           f == cvfmtBgrx32;
}

bool CImageDoc::GetSnapshotFrame(Orva_Frame* frame) {
    sys::CheckedRecursiveLock hold(docLock_);
    return pipeline_.GetNewestFrame(frame, nullptr);
}

void CImageDoc::ReleaseSnapshotFrame() {
    sys::CheckedRecursiveLock hold(docLock_);
    pipeline_.ReleaseFrame();
}

void CImageDoc::SetRoi(const DocRect& rect) {
    DocRect mapped = rect;
    {
        sys::CheckedRecursiveLock hold(docLock_);
        drawn_ = rect;
        // Converts the copy in place from view to frame coordinates; drawn_ keeps what the user
        // drew and mapped_ what is measured.
        pipeline_.MapRectToFrame(&mapped.x, &mapped.y, &mapped.width, &mapped.height);
        mapped_ = mapped;
    }
    // Called with the document lock released. If the session reports the same region back,
    // OnSettingsChanged finds it equal to mapped_ and stops there.
    if (const auto session = Session())
        session->SetPendingRoi(mapped.x, mapped.y, mapped.width, mapped.height);
}

DocRect CImageDoc::GetRoi() {
    sys::CheckedRecursiveLock hold(docLock_);
    return drawn_;
}

DocRect CImageDoc::MappedRoi() {
    sys::CheckedRecursiveLock hold(docLock_);
    return mapped_;
}

bool CImageDoc::LoadFile(const char* path) {
    if (path == nullptr) return false;
    CTiffReader reader;
    std::uint32_t size = 0;
    // Checked before the camera is left, so a file that cannot be opened or sized leaves a live
    // document live.
    if (!reader.Open(path) || !reader.GetImageSize(size)) return false;
    AttachCamera(0);
    {
        sys::CheckedRecursiveLock hold(docLock_);
        std::uint8_t* buffer = store_.AllocBuffer(size);
        if (buffer == nullptr) return false;
        Orva_Frame frame{};
        // The record points straight into the store's buffer, so the reader fills it without a
        // second copy. If the read fails, the store's size is still 0 and it offers no frame.
        frame.pBuffer = buffer;
        frame.bufferSize = size;
        if (!reader.Read(frame)) return false;
        store_.SetFrame(&frame);
        // Loaded images are never Bayer data: scales 1 and ratio 1 say it all.
        FrameHeader header{};
        header.scaleX = 1.0;
        header.scaleY = 1.0;
        header.ratioFactor = 1;
        store_.SetHeader(header);
        // Mode 0 applies to this one refresh. The lock is held until mode 3 is set, so no refresh
        // on the worker sees the temporary value.
        pipeline_.headerMode = 0;
        pipeline_.Refresh();
        pipeline_.headerMode = 3;
    }
    return true;
}

bool CImageDoc::SetFrameFromBuffer(const Orva_Frame* frame, const FrameHeader& header) {
    // Refused before AttachCamera, so a bad record changes nothing in the document.
    if (frame == nullptr || frame->pBuffer == nullptr || frame->size > frame->bufferSize)
        return false;
    AttachCamera(0);
    sys::CheckedRecursiveLock hold(docLock_);
    // Allocates the bytes in use, which may be fewer than the source buffer holds.
    std::uint8_t* buffer = store_.AllocBuffer(frame->size);
    if (buffer == nullptr) return false;
    std::memcpy(buffer, frame->pBuffer, frame->size);
    store_.SetFrame(frame);
    store_.SetHeader(header);
    Orva_Frame own{};
    // Fetching through the store gives a record with our own pointer and also notes format and bit
    // depth, so IsBayer and FrameBitDepth answer at once.
    if (store_.GetNewestFrame(&own, nullptr)) {
        histograms_.Compute(&own, 0, 0, 0, 0);
        store_.ReleaseFrame();
    }
    return true;
}

void CImageDoc::SetFrameCallback(HostFrameCallback callback) {
    sys::CheckedRecursiveLock hold(docLock_);
    pipeline_.SetFrameCallback(callback);
}

void CImageDoc::AddImageListener(CDocListener* listener) {
    sys::CheckedLock hold(listsLock_);
    // The list holds plain pointers without ownership, so a listener must remove itself before it
    // is destroyed. Adding it twice means it is called twice.
    imageListeners_.push_back(listener);
}

void CImageDoc::RemoveImageListener(CDocListener* listener) {
    sys::CheckedLock hold(listsLock_);
    // Drops every entry of this listener, not just one.
    imageListeners_.remove(listener);
}

void CImageDoc::AddDisplayListener(CDocListener* listener) {
    bool first = false;
    {
        sys::CheckedLock hold(listsLock_);
        first = displayListeners_.empty();
        displayListeners_.push_back(listener);
    }
    // The session's list lock is taken outside the lists lock: the session
    // calls into this document with its own lock held.
    if (first) {
        if (const auto session = Session()) session->AddDisplayListener(this);
    }
}

void CImageDoc::RemoveDisplayListener(CDocListener* listener) {
    bool last = false;
    {
        sys::CheckedLock hold(listsLock_);
        // Without this test, removing from a list that was already empty would look like the last
        // listener leaving.
        const bool had = !displayListeners_.empty();
        displayListeners_.remove(listener);
        last = had && displayListeners_.empty();
    }
    if (last) {
        if (const auto session = Session()) session->RemoveDisplayListener(this);
    }
}

void CImageDoc::Update() {
    {
        sys::CheckedRecursiveLock hold(docLock_);
        pipeline_.Refresh();
    }
    // Runs with neither lock held, so a view is free to call back into the document.
    OnImageChanged();
    if (paramsChanged_.exchange(false)) {
        sys::CheckedLock hold(listsLock_);
        // Called with listsLock_ held: a listener must not add or remove listeners from inside the
        // callback.
        for (CDocListener* listener : imageListeners_) listener->OnImageRefreshed(*this);
    }
    // Cleared at the very end, so frames that arrive while views and listeners are still being
    // told are skipped too.
    busy_ = false;
}

bool CImageDoc::OnFrame(CCameraSession&) {
    // Claims the refresh; false tells the session that this frame was not taken. The work itself
    // runs on the worker, so the calling thread does not wait for it.
    if (busy_.exchange(true)) return false;
    StartWorker();
    return true;
}

void CImageDoc::OnSettingsChanged(CCameraSession& session) {
    const PendingRoi pending = session.Pending();
    const DocRect wanted{pending.x, pending.y, pending.width, pending.height};
    {
        sys::CheckedRecursiveLock hold(docLock_);
        // An unchanged region needs no mapping and no notice to the view.
        if (wanted == mapped_) return;
        drawn_ = wanted;
        mapped_ = wanted;
        pipeline_.MapRectToFrame(&mapped_.x, &mapped_.y, &mapped_.width, &mapped_.height);
    }
    OnRoiChanged();
}

void CImageDoc::OnDisplayUpdated(CCameraSession&, CHistogramCalc* histograms) {
    sys::CheckedLock hold(listsLock_);
    for (CDocListener* listener : displayListeners_) listener->OnHistogramUpdated(*this, histograms);
}

}  // namespace orva::capture
