// An image document: what a view shows and what the user saves. Either a
// live image attached to an open camera session (its frames come from the
// session's streaming engine) or a still image that it owns (a snapshot, a
// summed exposure or a file). It holds a frame store, a display pipeline over
// that store, the region of interest, a histogram calculator for still
// images and two lists of listeners, and refreshes its pipeline on a worker
// thread of its own whenever the camera reports a new frame; while a refresh
// is pending, further frames are skipped.
//
// Documents are shared-owned by the camera manager's buffer map; the owner
// ends one with Close (which leaves the session, stops the worker and leaves
// the manager) and then drops its pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "capture/camera_session.h"
#include "capture/display/display_pipeline.h"
#include "capture/display/histogram_calc.h"
#include "capture/frame_header.h"
#include "capture/worker_thread.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

class CImageDoc;

class CDocListener {
public:
    virtual ~CDocListener() = default;
    virtual void OnImageRefreshed(CImageDoc& document) = 0;
    virtual void OnHistogramUpdated(CImageDoc& document, CHistogramCalc* histograms) = 0;
};

// The document's frame source: a frame of its own, or the newest frame of a
// camera session. A frame fetched from a session is released to that same
// session, which the store keeps alive until then.
class CFrameStore : public CFrameSource {
public:
    bool GetNewestFrame(Orva_Frame* frame, FrameHeader* header) override;
    void ReleaseFrame() override;
    // Clears the session id, frees the own buffer and allocates size bytes
    // (the own frame's size becomes 0); null when it cannot be had.
    std::uint8_t* AllocBuffer(std::uint32_t size);
    // Takes every field of the record but the buffer and its size.
    void SetFrame(const Orva_Frame* frame);
    void SetHeader(const FrameHeader& header);
    void SetSession(std::uint32_t sessionId) { sessionId_ = sessionId; }
    std::uint32_t Session() const { return sessionId_; }
    std::uint32_t LastFormat() const { return format_; }
    std::uint16_t LastBitDepth() const { return bitDepth_; }
    bool Held() const { return held_; }

private:
    bool held_ = false;
    Orva_Frame frame_{};
    std::unique_ptr<std::uint8_t[]> buffer_;
    bool headerValid_ = false;
    FrameHeader header_{};
    std::uint16_t bitDepth_ = 0;
    std::uint32_t format_ = 0;
    std::uint32_t sessionId_ = 0;
    // The session frames were fetched from, and the holds on it.
    std::shared_ptr<CCameraSession> heldSession_;
    std::uint32_t holds_ = 0;
};

struct DocRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DocRect&) const = default;
};

// What a save writes: the frame's data, its adjusted colour, or the image as
// the view shows it.
enum class SaveKind : std::uint32_t { kRaw = 0, kAdjustedColour = 1, kAsDisplayed = 2 };

class CImageDoc : public CWorkerThread,
                  public CSessionListener,
                  public std::enable_shared_from_this<CImageDoc> {
public:
    // Only Create and the views deriving from the document construct one.
    struct Token {};

    // A new still document, registered with the camera manager (when there is one).
    static std::shared_ptr<CImageDoc> Create();
    explicit CImageDoc(Token);
    ~CImageDoc() override;

    // Leaves the session, stops the worker, leaves the camera manager. Later
    // calls do nothing.
    void Close() EXCLUDES(docLock_, listsLock_);

    std::uint32_t Id() const { return docId_; }
    std::uint32_t SessionId() const { return sessionId_.load(); }
    bool IsLive() const { return SessionId() != 0; }

    // Follows the session's frames (0: none, a still image).
    void AttachCamera(std::uint32_t sessionId) EXCLUDES(docLock_, listsLock_);

    void GetPipelineParams(DisplayParams* params) EXCLUDES(docLock_);
    // Sets the parameters and refreshes on the calling thread.
    void SetPipelineParams(const DisplayParams* params) EXCLUDES(docLock_);
    // The parameters at construction with the current channel scales.
    void GetDisplayDefaults(DisplayParams* params) EXCLUDES(docLock_);
    void BuildCurve8(std::uint8_t* table, std::uint16_t black, std::uint16_t white,
                     std::uint16_t whiteValue, std::uint16_t gamma, std::uint32_t scale)
        EXCLUDES(docLock_);
    // Black and white of all channels from the histogram of the region (the
    // whole image without one); nothing without a frame or with no counts.
    void AutoLevels() EXCLUDES(docLock_);
    // The document's own calculator for a still image, the session's for a
    // live one (null when the session is gone).
    CHistogramCalc* GetHistogram();
    // The bit depth of the frame the pipeline last took (0 before the first).
    std::uint16_t FrameBitDepth() EXCLUDES(docLock_);
    bool IsBayer() EXCLUDES(docLock_);
    bool IsColour() EXCLUDES(docLock_);
    // The pipeline's output (released with ReleaseSnapshotFrame).
    bool GetSnapshotFrame(Orva_Frame* frame) EXCLUDES(docLock_);
    void ReleaseSnapshotFrame() EXCLUDES(docLock_);

    virtual void SetRoi(const DocRect& rect) EXCLUDES(docLock_);
    DocRect GetRoi() EXCLUDES(docLock_);
    DocRect MappedRoi() EXCLUDES(docLock_);

    bool LoadFile(const char* path) EXCLUDES(docLock_, listsLock_);
    // Takes a copy of the frame and its header as a still image and computes
    // its histogram; false for a record without pixels or whose size exceeds
    // its buffer.
    bool SetFrameFromBuffer(const Orva_Frame* frame, const FrameHeader& header)
        EXCLUDES(docLock_, listsLock_);
    // True only when the file was opened and written whole; without a frame
    // no file is created.
    bool SaveTiff(const char* path, SaveKind kind, bool msbAlign) EXCLUDES(docLock_);
    bool SavePlain(const char* path, SaveKind kind) EXCLUDES(docLock_);
    void SetFrameCallback(HostFrameCallback callback) EXCLUDES(docLock_);

    // The pipeline, for frames and views that hold the document lock.
    CDisplayPipeline& GetPipeline() REQUIRES(docLock_) { return pipeline_; }
    void Lock() ACQUIRE(docLock_) { docLock_.lock(); }
    void Unlock() RELEASE(docLock_) { docLock_.unlock(); }

    void AddImageListener(CDocListener* listener) EXCLUDES(listsLock_);
    void RemoveImageListener(CDocListener* listener) EXCLUDES(listsLock_);
    void AddDisplayListener(CDocListener* listener) EXCLUDES(listsLock_);
    void RemoveDisplayListener(CDocListener* listener) EXCLUDES(listsLock_);

    // Refreshes the pipeline, tells the view and, after a parameter change,
    // the image listeners.
    void Update() EXCLUDES(docLock_, listsLock_);

    // Session listener.
    bool OnFrame(CCameraSession& session) override;
    void OnSettingsChanged(CCameraSession& session) override EXCLUDES(docLock_);
    void OnDisplayUpdated(CCameraSession& session, CHistogramCalc* histograms) override
        EXCLUDES(listsLock_);

    // View hooks.
    virtual void OnDocActivate() {}
    virtual void OnImageChanged() {}
    virtual void OnRoiChanged() {}

protected:
    void Run() override { Update(); }
    // Registers a document made by a derived class with the camera manager
    // (when there is one); call once, after it is shared-owned.
    void RegisterWithManager();

private:
    bool Save(const char* path, SaveKind kind, bool tiff, bool msbAlign) EXCLUDES(docLock_);
    std::shared_ptr<CCameraSession> Session() const;
    void Detach() EXCLUDES(listsLock_);

    std::uint32_t docId_ = 0;
    std::atomic<std::uint32_t> sessionId_{0};
    std::atomic<bool> paramsChanged_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> closed_{false};

    sys::CheckedRecursiveMutex docLock_;
    CFrameStore store_ GUARDED_BY(docLock_);
    CDisplayPipeline pipeline_ GUARDED_BY(docLock_);
    DocRect drawn_ GUARDED_BY(docLock_);
    DocRect mapped_ GUARDED_BY(docLock_);
    DisplayParams defaults_;
    CHistogramCalc histograms_;

    sys::CheckedMutex listsLock_;
    std::list<CDocListener*> imageListeners_ GUARDED_BY(listsLock_);
    std::list<CDocListener*> displayListeners_ GUARDED_BY(listsLock_);
};

}  // namespace orva::capture
