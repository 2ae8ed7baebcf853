// The frame and settings queue through the API, streaming from a simulated
// camera: deliveries in order with exact records and pixels, the queue's
// limits and codes, settings between frames, abort, unplug, the single grab,
// streaming on and off and the software trigger.
#include <condition_variable>
#include <initializer_list>
#include <future>
#include <mutex>

#include "sim/orvacam/colour_scene.h"

#include "childdriver/api/api_params.h"
#include "childdriver/api/queue_handlers.h"
#include "childdriver/api/tests/api_stream_fixture.h"

namespace CV::testing {
namespace {

class ApiQueue : public ApiStreamTest {
protected:
    // With the software trigger: frame a (user data 1), a record with twice
    // the exposure (99) and frame b (2) queued, every callback wanted.
    void QueueFrameSettingsFrame(Frame& a, Orva_Settings& longer, Frame& b) {
        UseSoftwareTrigger();
        longer = settings;
        ASSERT_EQ(Orva_SetParam64(&longer, cvprm64Exposure, 2 * kTenMillis), cverrSuccess);
        ASSERT_EQ(Queue(a, 1, 3), cverrSuccess);
        ASSERT_EQ(Orva_QueueSettings(handle, &longer, &QueuedSettings::OnCall, 1, &log, 99), cverrSuccess);
        ASSERT_EQ(Queue(b, 2, 3), cverrSuccess);
    }
    // The calls are these (user data, flags) in this order, none failed.
    static void ExpectCalls(const std::vector<Call>& calls,
                            std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> order) {
        ASSERT_EQ(calls.size(), order.size());
        std::size_t i = 0;
        for (const auto& [userData, flags] : order) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls[i].userData, userData);
            EXPECT_EQ(calls[i].flags, flags);
            EXPECT_EQ(calls[i].error, cverrSuccess);
            ++i;
        }
    }

    // Switches post-processing on, into 8-bit RGB, with a pipeline that was
    // never set up (it cannot run); the record sent.
    Orva_Settings PostProcessWithAnEmptyPipeline() {
        RefConOf(*CameraOf(handle))->postProcessing = std::make_unique<CvImagePipeline>();
        Orva_Settings processed = settings;
        processed.data[cvprmDoPostProcessing] = 1;
        processed.data[cvprmPostProcessImageFormat] = 6;  // 8-bit RGB
        EXPECT_EQ(Send(processed), cverrSuccess);
        return processed;
    }
};

TEST_F(ApiQueue, ThreeQueuedFramesArriveInOrderWithExactRecordsAndPixels) {
    Frame* f[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        f[i] = &NewFrame();
        ASSERT_EQ(Queue(*f[i], 10 + i), cverrSuccess);
    }
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    // Reading the settings while frames arrive (the handlers read the copy
    // it writes).
    Orva_Settings read{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
    EXPECT_EQ(read.data[cvprmRoiWidth], kWidth);
    ASSERT_TRUE(StepUntilCalls(3));
    // A frame that finds the queue empty goes without a call.
    ASSERT_TRUE(StepFrames(2));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);

    const auto calls = log.All();
    ASSERT_EQ(calls.size(), 3u);
    int previous = -1;
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Call& c = calls[i];
        EXPECT_EQ(c.userData, 10 + i);
        EXPECT_EQ(c.error, cverrSuccess);
        EXPECT_EQ(c.flags, 1u);
        EXPECT_NE(c.thread, std::this_thread::get_id());
        const Orva_Frame& r = c.frame;
        EXPECT_EQ(r.pBuffer, f[i]->storage.data());
        EXPECT_EQ(r.bufferSize, kFrameBytes);
        EXPECT_EQ(r.format, kMono8);
        EXPECT_EQ(r.width, kWidth);
        EXPECT_EQ(r.height, kHeight);
        EXPECT_EQ(r.size, kFrameBytes);
        EXPECT_EQ(r.bitDepth, 8);
        EXPECT_GT(int{r.frameNumber}, previous);
        previous = r.frameNumber;
        EXPECT_EQ(r.bayerPattern, 0u);
        EXPECT_EQ(r.errorCode, 0u);
        EXPECT_EQ(r.timeStamp, 0u);
        EXPECT_EQ(r.cameraHandle, handle);
        EXPECT_EQ(r.binningMode, settings.data[cvprmBinning]);  // 1: 1 x 1
        EXPECT_EQ(r.isRtv, 0u);
        EXPECT_EQ(r.colourPattern, 0u);
        EXPECT_EQ(r.driverIndex, 1u);
        EXPECT_EQ(c.pixels, ExpectedPixels(kWidth, kHeight, r.frameNumber, kTenMillis));
        EXPECT_TRUE(f[i]->GuardUntouched());
    }
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(ApiQueue, FullQueueRefusesWith22UntilADeliveryMakesRoom) {
    UseSoftwareTrigger();
    for (std::uint32_t i = 0; i < kQueueCapacity; ++i) ASSERT_EQ(Queue(NewFrame(), i), cverrSuccess) << i;
    Frame& extra = NewFrame();
    EXPECT_EQ(Queue(extra, 100), cverrQueueFull);
    EXPECT_TRUE(Logged("Orva_QueueFrame ending because"));
    Orva_Settings next = settings;
    EXPECT_EQ(Orva_QueueSettings(handle, &next, nullptr, 0, nullptr, 0), cverrQueueFull);
    EXPECT_EQ(Queued(), kQueueCapacity);

    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    EXPECT_EQ(log.All()[0].userData, 0u);
    EXPECT_EQ(Queue(extra, 100), cverrSuccess);
    EXPECT_EQ(Queued(), kQueueCapacity);
    EXPECT_EQ(Orva_Abort(handle), cverrSuccess);
}

TEST_F(ApiQueue, FrameBuffersAreCheckedAgainstTheSizeOfWhatWillBeDelivered) {
    struct Case {
        const char* name;
        bool nullBuffer;
        std::uint32_t bufferSize;
        Orva_Err expected;
    };
    const Case cases[] = {
        {"no buffer", true, kFrameBytes, cverrInvalidParameterValue},
        {"one byte short", false, kFrameBytes - 1, cverrBufferTooSmall},
        {"empty", false, 0, cverrBufferTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame& f = NewFrame(c.bufferSize);
        if (c.nullBuffer) f.record.pBuffer = nullptr;
        EXPECT_EQ(Queue(f, 0), c.expected);
        EXPECT_EQ(Queued(), 0u);
        EXPECT_EQ(Orva_GrabFrame(handle, &f.record), c.expected);
        EXPECT_TRUE(f.Untouched() || c.nullBuffer);
    }
    EXPECT_EQ(sim->FramesStarted(), 0u);  // no grab reached the camera

    // Post-processed frames are delivered in the post-processing format.
    Orva_Settings processed = PostProcessWithAnEmptyPipeline();
    const std::uint32_t rgbBytes = Orva_CalcImageSize(6, kWidth, kHeight);
    ASSERT_EQ(rgbBytes, 3 * kFrameBytes);
    EXPECT_EQ(Queue(NewFrame(kFrameBytes), 0), cverrBufferTooSmall);
    EXPECT_EQ(Orva_GrabFrame(handle, &NewFrame(rgbBytes - 1).record), cverrBufferTooSmall);
    EXPECT_EQ(Queue(NewFrame(rgbBytes), 0), cverrSuccess);
    // A raw image format word (0, 1) means no post-processing.
    processed.data[cvprmImageFormat] = 0;
    ASSERT_EQ(Send(processed), cverrSuccess);
    EXPECT_EQ(Queue(NewFrame(kFrameBytes), 1), cverrSuccess);
    EXPECT_EQ(Orva_Abort(handle), cverrSuccess);
}

TEST_F(ApiQueue, GrabWhileFramesAreQueuedIsBusyWithoutTouchingTheCamera) {
    ASSERT_EQ(Queue(NewFrame(), 0), cverrSuccess);
    Frame& grab = NewFrame();
    EXPECT_EQ(Orva_GrabFrame(handle, &grab.record), cverrBusy);
    EXPECT_TRUE(grab.Untouched());
    EXPECT_FALSE(sim->StreamChannel().has_value());
    EXPECT_EQ(Queued(), 1u);
    EXPECT_EQ(Orva_Abort(handle), cverrSuccess);
}

// The checks the queueing calls and the grab make under the queue lock, in
// their order. For check k every earlier check passes and check k and every
// later one fail at once: the call must answer check k's result, queue
// nothing and write nothing.
TEST_F(ApiQueue, ChecksUnderTheQueueLockAnswerInTheirOrder) {
    enum class Check { NullFrame, NoMarker, QueueFull, FrameQueued, ShortBuffer, Reshaping };
    struct Scene {
        bool nullFrame = false;
        bool noMarker = false;
        bool full = false;
        bool frameQueued = false;
        bool shortBuffer = false;
        bool reshaping = false;
    };
    const auto breakCheck = [](Scene& s, Check c) {
        switch (c) {
            case Check::NullFrame: s.nullFrame = true; break;
            case Check::NoMarker: s.noMarker = true; break;
            case Check::QueueFull: s.full = true; break;
            case Check::FrameQueued: s.frameQueued = true; break;
            case Check::ShortBuffer: s.shortBuffer = true; break;
            case Check::Reshaping: s.reshaping = true; break;
        }
    };
    using Invoke = Orva_Err (*)(Orva_Handle, Orva_Frame*, Orva_Settings*);
    struct CallChecks {
        const char* name;
        Invoke invoke;
        std::vector<std::pair<Check, Orva_Err>> checks;
    };
    const CallChecks calls[] = {
        {"Orva_QueueFrame",
         [](Orva_Handle h, Orva_Frame* f, Orva_Settings*) {
             return Orva_QueueFrame(h, f, nullptr, 1, nullptr, 0);
         },
         {{Check::NullFrame, cverrInvalidParameterValue},
          {Check::QueueFull, cverrQueueFull},
          {Check::ShortBuffer, cverrBufferTooSmall}}},
        {"Orva_QueueSettings",
         [](Orva_Handle h, Orva_Frame*, Orva_Settings* s) {
             return Orva_QueueSettings(h, s, nullptr, 1, nullptr, 0);
         },
         {{Check::NoMarker, cverrBadSettingsStructure},
          {Check::QueueFull, cverrQueueFull},
          {Check::Reshaping, cverrBadSettingsStructure}}},
        {"Orva_GrabFrame",
         [](Orva_Handle h, Orva_Frame* f, Orva_Settings*) { return Orva_GrabFrame(h, f); },
         {{Check::FrameQueued, cverrBusy}, {Check::ShortBuffer, cverrBufferTooSmall}}},
    };
    for (const CallChecks& call : calls) {
        for (std::size_t k = 0; k < call.checks.size(); ++k) {
            SCOPED_TRACE(std::string(call.name) + ", check " + std::to_string(k));
            Scene scene;
            for (std::size_t j = k; j < call.checks.size(); ++j) breakCheck(scene, call.checks[j].first);
            const std::uint32_t waiting = scene.full ? kQueueCapacity : scene.frameQueued ? 1 : 0;
            for (std::uint32_t i = 0; i < waiting; ++i) ASSERT_EQ(Queue(NewFrame(), i), cverrSuccess);
            Orva_Settings record = settings;
            if (scene.noMarker) record.data[Orva_SettingsMarkerWord] = 0;
            if (scene.reshaping) record.data[cvprmRoiX] = 8;
            Frame& f = NewFrame(scene.shortBuffer ? kFrameBytes - 1 : kFrameBytes);

            EXPECT_EQ(call.invoke(handle, scene.nullFrame ? nullptr : &f.record, &record),
                      call.checks[k].second);
            EXPECT_EQ(Queued(), waiting);
            EXPECT_TRUE(f.Untouched());
            ASSERT_EQ(Orva_Abort(handle), cverrSuccess);
        }
    }
    EXPECT_EQ(sim->FramesStarted(), 0u);  // no call reached the camera
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ApiQueue, AnImageLargerThanTheQueuedBufferIsNotCopiedAndGives18) {
    // Queued for a 32 x 24 region, then the region grows by a direct send.
    Orva_Settings small = settings;
    small.data[cvprmRoiWidth] = kWidth / 2;
    small.data[cvprmRoiHeight] = kHeight / 2;
    ASSERT_EQ(Send(small), cverrSuccess);
    Frame& f = NewFrame(kFrameBytes / 4);
    ASSERT_EQ(Queue(f, 7), cverrSuccess);
    ASSERT_EQ(Send(settings), cverrSuccess);

    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    const Call c = log.All()[0];
    EXPECT_EQ(c.error, cverrBufferTooSmall);
    EXPECT_EQ(c.frame.errorCode, cverrBufferTooSmall);
    EXPECT_EQ(c.frame.size, 0u);  // the buffer holds no pixels
    EXPECT_EQ(c.frame.width, kWidth);
    EXPECT_EQ(c.frame.height, kHeight);
    EXPECT_TRUE(f.Untouched());

    // Passed on as it came, the record makes no call read past its buffer.
    Frame& copy = NewFrame(kFrameBytes);
    EXPECT_EQ(Orva_PostProcessSingleFrame(handle, &settings, &f.record, &copy.record), cverrSuccess);
    EXPECT_EQ(copy.record.size, 0u);
    EXPECT_TRUE(copy.Untouched());
}

TEST_F(ApiQueue, AFrameWhosePostProcessingFailsCarriesTheFailureAndNoImage) {
    PostProcessWithAnEmptyPipeline();

    // A grab answers the failure and leaves the record as it was.
    Frame& grabbed = NewFrame(3 * kFrameBytes);
    const Orva_Frame before = grabbed.record;
    EXPECT_EQ(GrabWhileStepping(grabbed), cverrDriverFault);
    EXPECT_EQ(std::memcmp(&grabbed.record, &before, sizeof before), 0);
    EXPECT_TRUE(grabbed.Untouched());

    // A queued frame is called back with the failure and no image.
    ASSERT_EQ(Queue(NewFrame(3 * kFrameBytes), 5), cverrSuccess);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    const Call c = log.All()[0];
    EXPECT_EQ(c.userData, 5u);
    EXPECT_EQ(c.error, cverrDriverFault);
    EXPECT_EQ(c.frame.errorCode, cverrDriverFault);
    EXPECT_EQ(c.frame.size, 0u);
}

TEST_F(ApiQueue, SettingsBetweenFramesAreAppliedWhenTheFrameBeforeThemIsExposed) {
    Orva_Settings longer;
    Frame& a = NewFrame();
    Frame& b = NewFrame();
    ASSERT_NO_FATAL_FAILURE(QueueFrameSettingsFrame(a, longer, b));
    EXPECT_TRUE(Logged("Queued up settings (array size = 2)"));
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);

    // Frame A starts: its exposure-done event comes with its first packet,
    // and the settings go before the frame is read out.
    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepFrames(1));
    ASSERT_TRUE(log.WaitFor(2));
    ASSERT_TRUE(StepUntilCalls(3));
    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(5));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);

    const auto calls = log.All();
    ASSERT_NO_FATAL_FAILURE(ExpectCalls(calls, {{1, 2}, {99, 1}, {1, 1}, {2, 2}, {2, 1}}));
    EXPECT_EQ(calls[2].pixels, ExpectedPixels(kWidth, kHeight, calls[2].frame.frameNumber, kTenMillis));
    EXPECT_EQ(calls[4].pixels, ExpectedPixels(kWidth, kHeight, calls[4].frame.frameNumber, 2 * kTenMillis));
    // Logged before S was applied, so before S's callback.
    EXPECT_TRUE(Logged("ExposeDone - Called expose done callback for frame number 1"));
}

TEST_F(ApiQueue, SettingsThatWouldReshapeQueuedFramesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(Orva_Settings&)> change;
    };
    const Case cases[] = {
        {"region origin", [](Orva_Settings& s) { s.data[cvprmRoiX] = 8; }},
        {"region width", [](Orva_Settings& s) { s.data[cvprmRoiWidth] = kWidth / 2; }},
        {"region height", [](Orva_Settings& s) { s.data[cvprmRoiHeight] = kHeight / 2; }},
        {"readout speed", [](Orva_Settings& s) { s.data[cvprmReadoutSpeed] ^= 1; }},
        {"16-bit format on an 8-bit camera", [](Orva_Settings& s) { s.data[cvprmImageFormat] = 3; }},
        {"colour format without colour-wheel cycling", [](Orva_Settings& s) { s.data[cvprmImageFormat] = 6; }},
        {"no marker", [](Orva_Settings& s) { s.data[Orva_SettingsMarkerWord] = 0; }},
    };
    ASSERT_EQ(Queue(NewFrame(), 0), cverrSuccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orva_Settings changed = settings;
        c.change(changed);
        EXPECT_EQ(Orva_QueueSettings(handle, &changed, &QueuedSettings::OnCall, 1, &log, 0),
                  cverrBadSettingsStructure);
        EXPECT_EQ(Queued(), 1u);
    }
    Orva_Settings exposure = settings;
    ASSERT_EQ(Orva_SetParam64(&exposure, cvprm64Exposure, 2 * kTenMillis), cverrSuccess);
    EXPECT_EQ(Orva_QueueSettings(handle, &exposure, nullptr, 1, nullptr, 0), cverrSuccess);
    EXPECT_EQ(Queued(), 2u);
    EXPECT_EQ(Orva_Abort(handle), cverrSuccess);
    EXPECT_EQ(log.Count(), 0u);

    // Sent directly, a new region is fine.
    Orva_Settings region = settings;
    cases[1].change(region);
    EXPECT_EQ(Send(region), cverrSuccess);

    // The other side of the sample-width and colour rules: an 8-bit format
    // once the camera reads more than 8 bits, a plain format while the colour
    // wheel cycles.
    struct Mode {
        const char* name;
        std::uint32_t sent;     // word 12 the camera was set up with
        std::uint32_t refused;  // word 12 a queued record may not have then
    };
    const Mode modes[] = {{"8-bit format on a 16-bit camera", cvfmtMono16, cvfmtMono8},
                          {"plain format while the colour wheel cycles", cvfmtRgb24, cvfmtMono8}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        Orva_Settings now = settings;
        now.data[cvprmImageFormat] = m.sent;
        ASSERT_EQ(Send(now), cverrSuccess);
        ASSERT_EQ(Queue(NewFrame(6 * kFrameBytes), 0), cverrSuccess);
        Orva_Settings changed = now;
        changed.data[cvprmImageFormat] = m.refused;
        EXPECT_EQ(Orva_QueueSettings(handle, &changed, nullptr, 1, nullptr, 0), cverrBadSettingsStructure);
        EXPECT_EQ(Orva_QueueSettings(handle, &now, nullptr, 1, nullptr, 0), cverrSuccess);
        EXPECT_EQ(Queued(), 2u);
        EXPECT_EQ(Orva_Abort(handle), cverrSuccess);
    }
}

TEST_F(ApiQueue, SettingsQueuedOnAnEmptyQueueAreAppliedAtOnceOnTheCallersThread) {
    Orva_Settings longer = settings;
    ASSERT_EQ(Orva_SetParam64(&longer, cvprm64Exposure, 2 * kTenMillis), cverrSuccess);
    EXPECT_EQ(Orva_QueueSettings(handle, &longer, &QueuedSettings::OnCall, 5, &log, 42), cverrSuccess);
    ASSERT_EQ(log.Count(), 1u);
    const Call c = log.All()[0];
    EXPECT_EQ(c.userData, 42u);
    EXPECT_EQ(c.error, cverrSuccess);
    EXPECT_EQ(c.flags, 5u);
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_TRUE(Logged("Queue was empty, so settings change applied immediately"));
    EXPECT_EQ(Queued(), 0u);

    // The next frame shows the new exposure.
    ASSERT_EQ(Queue(NewFrame(), 1), cverrSuccess);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(2));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    const Call frame = log.All()[1];
    EXPECT_EQ(frame.pixels, ExpectedPixels(kWidth, kHeight, frame.frame.frameNumber, 2 * kTenMillis));

    // A send that fails answers its failure, to the caller and to the callback.
    Orva_Settings failing = settings;
    ASSERT_EQ(Orva_SetParam64(&failing, cvprm64Exposure, 3 * kTenMillis), cverrSuccess);
    bus->Detach(0);
    const Orva_Err failed = Orva_QueueSettings(handle, &failing, &QueuedSettings::OnCall, 1, &log, 43);
    EXPECT_NE(failed, cverrSuccess);
    ASSERT_EQ(log.Count(), 3u);
    EXPECT_EQ(log.All()[2].userData, 43u);
    EXPECT_EQ(log.All()[2].error, failed);
}

// A settings send takes the queue lock only to set and clear its flag and to
// replace the settings copy: while it reprograms the camera (held here at its
// first register write), frames are queued and the queue is read at once.
TEST_F(ApiQueue, FramesAreQueuedWhileASettingsSendReprogramsTheCamera) {
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool held = false;
    bool released = false;
    bus->SetWriteGate([&](fw::NodeNumber, std::uint64_t) {
        std::unique_lock lock(gateMutex);
        if (held) return;
        held = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return released; });
    });
    const auto release = [&] {
        {
            std::lock_guard lock(gateMutex);
            released = true;
        }
        gateChanged.notify_all();
    };
    Orva_Settings changed = settings;
    ASSERT_EQ(Orva_SetParam64(&changed, cvprm64Exposure, 2 * kTenMillis), cverrSuccess);
    Frame& frame = NewFrame();

    auto send = std::async(std::launch::async, [&] { return Send(changed); });
    {
        std::unique_lock lock(gateMutex);
        gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return held; });
    }
    auto queue = std::async(std::launch::async, [&] {
        const Orva_Err queued = Queue(frame, 1);
        return queued == cverrSuccess ? Orva_Err(Queued()) : queued;
    });
    // Bounded only so that a send holding the lock fails the test instead of
    // hanging it.
    const bool queuedMeanwhile = queue.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release();
    bus->SetWriteGate(nullptr);
    EXPECT_TRUE(held);
    EXPECT_TRUE(queuedMeanwhile);
    EXPECT_EQ(queue.get(), 1u);  // queued, and one entry counted
    EXPECT_EQ(send.get(), cverrSuccess);
    EXPECT_EQ(FwCameraOf(CameraOf(handle))->GetExposure(), 2 * kTenMillis);
}

TEST_F(ApiQueue, AbortEmptiesTheQueueWithoutCallbacksAndLaterImagesAreDropped) {
    Frame* f[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        f[i] = &NewFrame();
        ASSERT_EQ(Queue(*f[i], i, 3), cverrSuccess);
    }
    EXPECT_EQ(Orva_Abort(handle), cverrSuccess);
    EXPECT_EQ(Queued(), 0u);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepImages(2));
    EXPECT_EQ(log.Count(), 0u);
    for (Frame* frame : f) EXPECT_TRUE(frame->Untouched());

    // The next queued frame is served again.
    ASSERT_EQ(Queue(NewFrame(), 9), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    EXPECT_EQ(log.All()[0].userData, 9u);
}

TEST_F(ApiQueue, AbortFromAFrameDoneCallbackEndsTheDeliveries) {
    Frame* f[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        f[i] = &NewFrame();
        ASSERT_EQ(Queue(*f[i], i), cverrSuccess);
    }
    Orva_Err aborted = 0xFFFF;
    f[0]->before = [&](std::uint32_t) { aborted = Orva_Abort(handle); };
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    ASSERT_TRUE(StepImages(3));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    EXPECT_EQ(aborted, cverrSuccess);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_TRUE(f[1]->Untouched());
    EXPECT_TRUE(f[2]->Untouched());
}

TEST_F(ApiQueue, CloseFromAFrameDoneCallbackEndsTheDeliveries) {
    Frame* f[2];
    for (std::uint32_t i = 0; i < 2; ++i) {
        f[i] = &NewFrame();
        ASSERT_EQ(Queue(*f[i], i), cverrSuccess);
    }
    Orva_Err closed = 0xFFFF;
    f[0]->before = [&](std::uint32_t) { closed = Orva_CloseCamera(handle); };
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(1));
    bus->StepCycles(200);  // the camera is closed: nothing more reaches the queue
    EXPECT_EQ(closed, cverrSuccess);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(f[1]->Untouched());
    EXPECT_EQ(CameraOf(handle)->GetRefCon(), nullptr);
    // The closed camera leaves the list at the next listing and opens again.
    Orva_CamListItem items[2];
    std::uint32_t count = 2;
    ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(Orva_OpenCamera(0, &handle), cverrSuccess);
}

TEST_F(ApiQueue, UnplugDeliversTheHeadFrameWithError28AndNoPixels) {
    Frame& f = NewFrame();
    ASSERT_EQ(Queue(f, 4), cverrSuccess);
    cam::FrameFault unplug;
    unplug.kind = cam::FrameFault::Kind::Unplug;
    sim->InjectFrameFault(unplug);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    StepUntil([&] { return !bus->NodeAt(0); });
    ASSERT_TRUE(log.WaitFor(1));
    const Call c = log.All()[0];
    EXPECT_EQ(c.userData, 4u);
    EXPECT_EQ(c.error, cverrCameraUnplugged);
    EXPECT_EQ(c.flags, 1u);
    EXPECT_EQ(c.frame.errorCode, cverrCameraUnplugged);
    EXPECT_EQ(c.frame.size, 0u);
    EXPECT_TRUE(f.Untouched());
}

TEST_F(ApiQueue, GrabTakesOneExactFrameAndLeavesStreamingOff) {
    Frame& f = NewFrame();
    ASSERT_EQ(GrabWhileStepping(f), cverrSuccess);
    EXPECT_EQ(f.record.width, kWidth);
    EXPECT_EQ(f.record.height, kHeight);
    EXPECT_EQ(f.record.size, kFrameBytes);
    EXPECT_EQ(f.record.format, kMono8);
    EXPECT_EQ(f.record.errorCode, 0u);
    EXPECT_EQ(f.record.cameraHandle, handle);
    EXPECT_EQ(f.record.driverIndex, 1u);
    const std::vector<std::uint8_t> pixels(f.storage.begin(), f.storage.begin() + kFrameBytes);
    EXPECT_EQ(pixels, ExpectedPixels(kWidth, kHeight, f.record.frameNumber, kTenMillis));
    EXPECT_TRUE(f.GuardUntouched());
    EXPECT_FALSE(CameraOf(handle)->IsCameraStreaming());
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ApiQueue, StreamingOnAndOffAreIdempotentAndLeaveTheQueueAlone) {
    ASSERT_EQ(Queue(NewFrame(), 0), cverrSuccess);
    EXPECT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    EXPECT_TRUE(Logged("Orva_SetStreaming - Streaming is already off"));
    EXPECT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    EXPECT_TRUE(Logged("Orva_SetStreaming - Streaming is now on"));
    EXPECT_TRUE(sim->StreamChannel().has_value());
    capture.Clear();
    EXPECT_EQ(Orva_SetStreaming(handle, 7), cverrSuccess);
    EXPECT_TRUE(Logged("Orva_SetStreaming - Streaming is already on"));
    EXPECT_FALSE(Logged("Streaming is now on"));
    EXPECT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    EXPECT_TRUE(Logged("Orva_SetStreaming - Streaming is now off"));
    EXPECT_FALSE(CameraOf(handle)->IsCameraStreaming());
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(ApiQueue, TriggerNeedsStreamingAndTheSoftwareTriggerMode) {
    EXPECT_EQ(Orva_Trigger(handle), cverrCameraNotStreaming);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    EXPECT_EQ(Orva_Trigger(handle), cverrNotSupported);  // free run
    EXPECT_EQ(sim->SoftwareTriggers(), 0u);
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);

    UseSoftwareTrigger();
    ASSERT_EQ(Queue(NewFrame(), 3), cverrSuccess);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    // Without a trigger no frame comes.
    EXPECT_FALSE(StepFrames(1));
    EXPECT_EQ(Orva_Trigger(handle), cverrSuccess);
    EXPECT_EQ(sim->SoftwareTriggers(), 1u);
    ASSERT_TRUE(StepUntilCalls(1));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
    EXPECT_EQ(log.All()[0].userData, 3u);
}

}  // namespace
}  // namespace CV::testing

namespace CV::testing {
namespace {

TEST_F(ApiQueue, EverySettingsRecordQueuedBehindAFrameIsAppliedBeforeTheNextFrame) {
    UseSoftwareTrigger();
    const std::uint64_t exposures[] = {2 * kTenMillis, 3 * kTenMillis, 3 * kTenMillis / 2};
    Orva_Settings records[3];
    Frame& a = NewFrame();
    Frame& b = NewFrame();
    ASSERT_EQ(Queue(a, 1), cverrSuccess);
    for (std::uint32_t i = 0; i < 3; ++i) {
        records[i] = settings;
        ASSERT_EQ(Orva_SetParam64(&records[i], cvprm64Exposure, exposures[i]), cverrSuccess);
        ASSERT_EQ(Orva_QueueSettings(handle, &records[i], &QueuedSettings::OnCall, 1, &log, 90 + i),
                  cverrSuccess);
    }
    ASSERT_EQ(Queue(b, 2), cverrSuccess);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(4));
    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(5));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);

    const auto calls = log.All();
    ASSERT_EQ(calls.size(), 5u);
    // The three records in order (around frame A's delivery), then frame B.
    std::vector<std::uint32_t> settingsCalls;
    for (std::size_t i = 0; i < 4; ++i) {
        if (calls[i].userData >= 90) settingsCalls.push_back(calls[i].userData);
    }
    EXPECT_EQ(settingsCalls, (std::vector<std::uint32_t>{90, 91, 92}));
    EXPECT_EQ(calls[4].userData, 2u);
    EXPECT_EQ(calls[4].pixels, ExpectedPixels(kWidth, kHeight, calls[4].frame.frameNumber, exposures[2]));
}

// A camera that reports no exposure-done event (streaming started without
// the exposure-done handler): the image-received handler makes the late
// exposure-done call just before the frame-done call, and applies the
// settings queued behind the frame after it.
TEST_F(ApiQueue, WithoutExposureEventsTheFrameBringsItsExposeCallAndTheSettingsBehindIt) {
    Orva_Settings longer;
    Frame& a = NewFrame();
    Frame& b = NewFrame();
    ASSERT_NO_FATAL_FAILURE(QueueFrameSettingsFrame(a, longer, b));
    // The exposure-done call comes before the frame record is filled in.
    std::uint32_t sizeWhenExposed = 0xFFFF;
    a.before = [&](std::uint32_t flags) {
        if (flags == 2) sizeWhenExposed = a.record.size;
    };
    const auto camera = CameraOf(handle);
    ASSERT_EQ(camera->StartStreamingImages(&ImageReceived, nullptr, false, camera.get()), kCamSuccess);

    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(3));
    ASSERT_EQ(Orva_Trigger(handle), cverrSuccess);
    ASSERT_TRUE(StepUntilCalls(5));
    ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);

    const auto calls = log.All();
    ASSERT_NO_FATAL_FAILURE(ExpectCalls(calls, {{1, 2}, {1, 1}, {99, 1}, {2, 2}, {2, 1}}));
    for (const Call& c : calls) EXPECT_EQ(c.thread, calls[0].thread);  // all on the streaming thread
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(CountLogged("Received a frame but the expose done callback wasn't called.  "
                          "Calling it now before returning the frame."),
              2u);
    EXPECT_FALSE(Logged("ExposeDone start"));
    EXPECT_EQ(sizeWhenExposed, 0u);
    EXPECT_EQ(calls[1].pixels, ExpectedPixels(kWidth, kHeight, calls[1].frame.frameNumber, kTenMillis));
    EXPECT_EQ(calls[4].pixels, ExpectedPixels(kWidth, kHeight, calls[4].frame.frameNumber, 2 * kTenMillis));
}

// A monochrome camera behind its colour wheel streams red, green and blue
// exposures; the application gets one packed colour frame per cycle, and a
// colour out of turn is held back until the cycle comes round again.
TEST_F(ApiQueue, TheColourWheelDeliversOnePackedFramePerCycle) {
    namespace sim_cam = orva::sim::orvacam;
    sim->SetScene(sim_cam::UniformScene({0.25, 0.5, 0.75}));
    settings.data[cvprmImageFormat] = cvfmtRgb24;
    settings.data[cvprmColorWheel] = sim_cam::kPatternRed;
    ASSERT_EQ(Orva_SetParam64(&settings, cvprm64ExposureRed, kTenMillis), cverrSuccess);
    ASSERT_EQ(Orva_SetParam64(&settings, cvprm64ExposureBlue, kTenMillis / 2), cverrSuccess);
    ASSERT_EQ(Send(settings), cverrSuccess);
    // Buffers are checked against the packed frame, not one colour's frame.
    for (const std::uint32_t small : {kFrameBytes, kFrameBytes * 3 - 1}) {
        Frame& f = NewFrame(small);
        EXPECT_EQ(Queue(f, 0), cverrBufferTooSmall) << small;
        EXPECT_EQ(Orva_GrabFrame(handle, &f.record), cverrBufferTooSmall) << small;
    }

    struct Case {
        const char* what;
        bool blueForGreen;  // the wheel shows blue where green is due
    };
    std::uint32_t framesPerDelivery[2] = {};
    const Case cases[] = {{"in turn", false}, {"blue out of turn", true}};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].what);
        Frame& f = NewFrame(kFrameBytes * 3);
        ASSERT_EQ(Queue(f, static_cast<std::uint32_t>(k)), cverrSuccess);
        ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
        if (cases[k].blueForGreen) {
            // The second frame of the stream is the first cycle's green.
            sim->InjectFrameFault({sim_cam::FrameFault::Kind::WrongColour, 1, 0, 0, sim_cam::kPatternBlue});
        }
        ASSERT_TRUE(StepUntilCalls(k + 1));
        ASSERT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);

        const Call c = log.All()[k];
        EXPECT_EQ(c.error, cverrSuccess);
        // The camera numbers its frames from the start of each stream; the
        // packed frame carries the number of the exposure that completed it.
        framesPerDelivery[k] = c.frame.frameNumber + 1u;
        EXPECT_EQ(c.frame.format, uint32_t{cvfmtRgb24});
        ASSERT_EQ(c.frame.size, kFrameBytes * 3);
        // Red 0.25 and green 0.5 at 10 ms, blue 0.75 at 5 ms.
        for (std::size_t i = 0; i < c.frame.size; i += 3) {
            ASSERT_EQ(c.pixels[i], 64) << i;
            ASSERT_EQ(c.pixels[i + 1], 128) << i;
            ASSERT_EQ(c.pixels[i + 2], 96) << i;
        }
        EXPECT_TRUE(f.GuardUntouched());
    }
    // Frames are packed only when a cycle completes. (A stream may lose
    // frames while the streaming thread lags behind the test's stepping with
    // every descriptor full; a lost colour costs a cycle like a colour out of
    // turn.) The colour out of turn costs at least one whole cycle.
    EXPECT_EQ(framesPerDelivery[0] % 3, 0u);
    EXPECT_EQ(framesPerDelivery[1] % 3, 0u);
    EXPECT_GE(framesPerDelivery[1], 6u);
}

}  // namespace
}  // namespace CV::testing
