// The live chain, headless: the simulated Bayer camera through the layer, the
// FireWire child, the session and its streaming engine into an image
// document, whose worker refreshes the display pipeline and calls the host's
// frame callback. Also closing sessions and documents while frames flow.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "capture/display/image_doc.h"
#include "capture/tests/session_fixture.h"

namespace orva::capture::testing {
namespace {

constexpr const char* kBayerCamera = "preset = SabrelB";
constexpr std::uint64_t kWaitMillis = 30000;

// What the host frame callback saw; one test at a time uses it.
struct HostSide {
    sys::CheckedMutex lock;
    sys::CheckedCondition changed;
    std::uint32_t calls GUARDED_BY(lock) = 0;
    bool gateOpen GUARDED_BY(lock) = true;
    bool entered GUARDED_BY(lock) = false;
    // The output of the checked call and the raw frame it was made from.
    std::vector<std::uint8_t> output GUARDED_BY(lock), raw GUARDED_BY(lock);
    Orva_Frame outFrame GUARDED_BY(lock){}, rawFrame GUARDED_BY(lock){};
    FrameHeader rawHeader GUARDED_BY(lock){};
    std::shared_ptr<CCameraSession> session;  // set before streaming starts
    bool capture = false;

    std::uint32_t Calls() EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        return calls;
    }
    bool WaitCalls(std::uint32_t n) EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        return changed.WaitFor(hold, kWaitMillis, [&]() NO_THREAD_SAFETY_ANALYSIS { return calls >= n; });
    }
    bool WaitEntered() EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        return changed.WaitFor(hold, kWaitMillis, [&]() NO_THREAD_SAFETY_ANALYSIS { return entered; });
    }
    void Gate(bool open) EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        gateOpen = open;
        entered = false;
        changed.NotifyAll();
    }
};
HostSide* g_host = nullptr;

// The host frame callback: runs on the document's worker with the document
// locked, while the document's store holds the session's newest frame.
void HostCallback(Orva_Frame* out) {
    HostSide& h = *g_host;
    Orva_Frame raw{};
    FrameHeader header{};
    // The hold of the refresh is still on: the session gives the same frame.
    const bool gotRaw = h.capture && h.session && h.session->GetNewestFrame(&raw, &header);
    sys::CheckedLock hold(h.lock);
    if (gotRaw) {
        const auto* o = static_cast<const std::uint8_t*>(out->pBuffer);
        const auto* r = static_cast<const std::uint8_t*>(raw.pBuffer);
        h.output.assign(o, o + out->size);
        h.raw.assign(r, r + raw.size);
        h.outFrame = *out;
        h.rawFrame = raw;
        h.rawHeader = header;
    }
    ++h.calls;
    h.entered = true;
    h.changed.NotifyAll();
    h.changed.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return h.gateOpen; });
    if (gotRaw) h.session->ReleaseNewestFrame();
}

class LiveDocTest : public SessionTest {
protected:
    void SetUp() override {
        g_host = &host_;
        UseCameras({kBayerCamera});
        session_ = OpenCamera();
        host_.session = session_;
    }
    void TearDown() override {
        host_.Gate(true);
        for (auto& doc : docs_) doc->Close();
        docs_.clear();
        host_.session.reset();
        if (session_) CloseCamera(session_);
        g_host = nullptr;
    }
    std::shared_ptr<CImageDoc> LiveDoc() {
        auto doc = CImageDoc::Create();
        doc->SetFrameCallback(&HostCallback);
        doc->AttachCamera(session_->SessionId());
        docs_.push_back(doc);
        return doc;
    }

    HostSide host_;
    std::shared_ptr<CCameraSession> session_;
    std::vector<std::shared_ptr<CImageDoc>> docs_;
};

// The average demosaic and the levels of the pipeline, computed slowly: each
// site scaled by its colour's scale, then each inner pixel's colours from its
// 3 x 3 neighbourhood.
std::vector<std::uint8_t> Reference(const Orva_Frame& raw, const std::vector<std::uint8_t>& pixels,
                                    const FrameHeader& header) {
    const std::uint32_t w = raw.width, h = raw.height;
    const std::uint32_t scale[3] = {header.redScale, header.greenScale, header.blueScale};
    static constexpr int kSite[4][2][2] = {
        {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};
    const auto colour = [&](std::uint32_t x, std::uint32_t y) {
        return kSite[raw.bayerPattern & 3][y & 1][x & 1];
    };
    const auto level = [&](std::uint32_t x, std::uint32_t y) -> int {
        const double v = pixels[std::size_t{y} * w + x] * (scale[colour(x, y)] / 1000.0) + 0.5;
        return static_cast<int>(std::min(v, 255.0));
    };
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4, 0);
    for (std::uint32_t y = 1; y + 1 < h; ++y)
        for (std::uint32_t x = 1; x + 1 < w; ++x) {
            int rgb[3];
            const int c = colour(x, y);
            const int l = level(x - 1, y), r = level(x + 1, y), u = level(x, y - 1),
                      d = level(x, y + 1);
            if (c == 1) {
                rgb[1] = level(x, y);
                rgb[colour(x + 1, y)] = (l + r + 1) >> 1;
                rgb[colour(x, y + 1)] = (u + d + 1) >> 1;
            } else {
                rgb[c] = level(x, y);
                rgb[1] = (l + r + u + d + 2) >> 2;
                rgb[2 - c] = (level(x - 1, y - 1) + level(x + 1, y - 1) + level(x - 1, y + 1) +
                              level(x + 1, y + 1) + 2) >> 2;
            }
            std::uint8_t* p = &out[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb[2]);
            p[1] = static_cast<std::uint8_t>(rgb[1]);
            p[2] = static_cast<std::uint8_t>(rgb[0]);
        }
    return out;
}

TEST_F(LiveDocTest, TheHostCallbackGetsTheDemosaicedLevelledFrame) {
    host_.capture = true;
    auto doc = LiveDoc();
    EXPECT_EQ(session_->LiveDocId(), doc->Id());
    session_->StartLive();
    ASSERT_TRUE(host_.WaitCalls(2));
    session_->StopLive();
    sys::CheckedLock hold(host_.lock);
    ASSERT_FALSE(host_.raw.empty());
    EXPECT_EQ(host_.rawFrame.format, static_cast<std::uint32_t>(cvfmtBayer8));
    EXPECT_EQ(host_.outFrame.format, static_cast<std::uint32_t>(cvfmtBgrx32));
    EXPECT_EQ(host_.outFrame.width, host_.rawFrame.width);
    EXPECT_EQ(host_.rawHeader.demosaic, session_->Options().interp);
    EXPECT_NE(host_.rawHeader.redScale, 1000u);  // the camera type's colour scales
    const std::vector<std::uint8_t> want = Reference(host_.rawFrame, host_.raw, host_.rawHeader);
    ASSERT_EQ(host_.output.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(host_.output[i], want[i]) << "pixel " << i / 4 << " byte " << i % 4;
}

TEST_F(LiveDocTest, FramesArrivingWhileARefreshRunsAreSkipped) {
    auto doc = LiveDoc();
    session_->StartLive();
    ASSERT_TRUE(host_.WaitCalls(1));
    session_->StopLive();
    doc->StopWorker();  // the newest frame stays for readers; no refresh runs
    host_.Gate(false);
    EXPECT_TRUE(doc->OnFrame(*session_));
    ASSERT_TRUE(host_.WaitEntered());
    // The refresh is held inside the callback: the document is busy.
    EXPECT_FALSE(doc->OnFrame(*session_));
    host_.Gate(true);
    doc->StopWorker();  // the refresh ends
    EXPECT_TRUE(doc->OnFrame(*session_));
    doc->StopWorker();
}

TEST_F(LiveDocTest, ClosingTheSessionWhileADocumentRefreshes) {
    auto doc = LiveDoc();
    session_->StartLive();
    ASSERT_TRUE(host_.WaitCalls(1));
    host_.Gate(false);
    ASSERT_TRUE(host_.WaitEntered());
    // The close waits for the refresh to give its frame back.
    std::thread closer([this] {
        host_.session.reset();
        CloseCamera(session_);
    });
    host_.Gate(true);
    closer.join();
    // The session is gone: refreshes find nothing and show nothing.
    const std::uint32_t calls = host_.Calls();
    doc->Update();
    EXPECT_EQ(doc->GetHistogram(), nullptr);
    EXPECT_EQ(host_.Calls(), calls);
}

TEST_F(LiveDocTest, RegionsOfInterestGoBothWays) {
    struct Doc : CImageDoc {
        using CImageDoc::CImageDoc;
        int roiChanges = 0;
        void OnRoiChanged() override { ++roiChanges; }
    };
    auto doc = std::make_shared<Doc>(CImageDoc::Token{});
    doc->SetFrameCallback(&HostCallback);
    doc->AttachCamera(session_->SessionId());
    // Drawn at 50 per cent: the session gets frame pixels.
    session_->StartLive();
    ASSERT_TRUE(host_.WaitCalls(1));
    DisplayParams p;
    doc->GetPipelineParams(&p);
    p.reduce.percent = 50;
    doc->SetPipelineParams(&p);
    doc->SetRoi({10, 20, 30, 40});
    const PendingRoi sent = session_->Pending();
    EXPECT_EQ((DocRect{sent.x, sent.y, sent.width, sent.height}), (DocRect{20, 40, 60, 80}));
    EXPECT_EQ(doc->GetRoi(), (DocRect{10, 20, 30, 40}));
    // The session telling of its own region changes nothing.
    session_->NotifyListeners();
    EXPECT_EQ(doc->roiChanges, 0);
    // A region the session changed comes back to the document.
    session_->SetPendingRoi(100, 100, 64, 48);
    session_->NotifyListeners();
    EXPECT_EQ(doc->GetRoi(), (DocRect{100, 100, 64, 48}));
    EXPECT_EQ(doc->MappedRoi(), (DocRect{200, 200, 128, 96}));
    EXPECT_EQ(doc->roiChanges, 1);
    session_->StopLive();
    doc->Close();
}

TEST_F(LiveDocTest, DocumentsDeletedWhileStreaming) {
    session_->StartLive();
    for (int round = 0; round < 4; ++round) {
        auto a = LiveDoc();
        auto b = LiveDoc();
        const std::uint32_t seen = host_.Calls();
        ASSERT_TRUE(host_.WaitCalls(seen + 2));
        a->Close();
        docs_.erase(docs_.begin());
        a.reset();
        b->AttachCamera(0);
    }
    session_->StopLive();
    for (auto& doc : docs_) doc->Close();
    docs_.clear();
    EXPECT_TRUE(manager_->Errors().empty());
}

}  // namespace
}  // namespace orva::capture::testing
