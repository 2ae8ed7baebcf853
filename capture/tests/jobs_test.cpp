// The auto-expose and white-balance jobs on a session's worker thread against
// simulated cameras looking at uniform scenes whose levels and means the
// cases choose: the steps they take, what they tell their dialog, and what
// they leave in the session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/alg/auto_expose.h"
#include "capture/alg/white_balance.h"
#include "capture/tests/session_fixture.h"
#include "platform/sys/sync.h"

namespace orva::capture::testing {
namespace {

constexpr std::uint64_t kTenMillisNs = 10'000'000;

// The notifications a job gave, in order, as text.
class Notes {
public:
    // Called from the job's callbacks on the worker thread while the test's thread may be reading,
    // hence the lock.
    void Add(std::string note) {
        sys::CheckedLock hold(lock_);
        notes_.push_back(std::move(note));
    }
    // Returns a copy made under the lock, so the caller can walk it while the job goes on adding.
    std::vector<std::string> Get() {
        sys::CheckedLock hold(lock_);
        return notes_;
    }
    // Works on the copy from Get and takes no lock itself; holding lock_ here as well would lock
    // it twice.
    int Count(const std::string& note) {
        int n = 0;
        for (const std::string& s : Get()) n += s == note;
        return n;
    }

private:
    sys::CheckedMutex lock_;
    std::vector<std::string> notes_ GUARDED_BY(lock_);
};

// Turns each callback of the job into a line of text, so a test can compare the whole course of a
// run, order included, with a list of strings.
class RecordedAutoExpose : public CAlgAutoExpose {
public:
    void OnBegin() override { notes.Add("begin"); }
    void OnEnd(bool success) override {
        notes.Add(success ? "end ok" : "end failed");
        // Set after the last note is added, so a thread woken by the event finds the list
        // complete. The event is manual-reset and stays set once the job has ended.
        ended.Set();
    }
    void OnStatus(const char* text) override { notes.Add(text); }
    void OnAreaTooSmall() override { notes.Add("too small"); }
    void OnFailed() override { notes.Add("failed"); }
    Notes notes;
    sys::Event ended{sys::Event::Mode::ManualReset, false};
};

class RecordedWhiteBalance : public CAlgWhiteBalance {
public:
    void OnBegin() override { notes.Add("begin"); }
    void OnEnd(bool success) override {
        notes.Add(success ? "end ok" : "end failed");
        // As with auto-expose, the closing note must be in the list before the waiting test wakes.
        ended.Set();
    }
    void OnStatus(const char* text) override { notes.Add(text); }
    void OnAreaTooSmall() override { notes.Add("too small"); }
    void OnNoSelection() override { notes.Add("no selection"); }
    void OnTooDark(bool r, bool g, bool b) override {
        // One digit per colour in the order red, green, blue: "too dark 001" names blue alone.
        notes.Add(std::string("too dark ") + (r ? "1" : "0") + (g ? "1" : "0") + (b ? "1" : "0"));
    }
    void OnFailed() override { notes.Add("failed"); }
    Notes notes;
    sys::Event ended{sys::Event::Mode::ManualReset, false};
};

class JobsTest : public SessionTest {
protected:
    // One camera looking at a uniform scene, at an exposure of 10 ms.
    void Open(const std::string& camera) {
        UseCameras({camera});
        session_ = OpenCamera();
        ASSERT_EQ(session_->SetParam64(cvprm64Exposure, kTenMillisNs), cverrSuccess);
        session_->ApplyFormat();
    }
    // Starts the job and blocks until its OnEnd, for up to 30 seconds. The job is a local of the
    // test, so the worker is stopped before returning: after that it no longer touches the job,
    // and the session's values can be read. A failed ASSERT leaves only this helper.
    template <typename Job>
    void RunJob(Job& job) {
        ASSERT_TRUE(session_->BeginSnap(&job));
        ASSERT_EQ(job.ended.Wait(30000), sys::WaitResult::Signalled);
        // The worker's clean-up after the job.
        session_->Engine().StopWorker();
    }
    std::uint64_t SessionExposure() {
        std::uint64_t e = 0;
        session_->GetParam64(cvprm64Exposure, &e);
        return e;
    }
    // The level is meant on the 8-bit scale at the opening exposure of 10 ms: level 30 becomes a
    // reflectance of 30 / 256, about 0.117.
    static std::string Grey(double level) {
        return "scene = uniform\nreflectance = " + std::to_string(level / 256.0) + "\n";
    }
    static std::string Colour(double r, double g, double b) {
        return "scene = uniform\nreflectance = " + std::to_string(r / 256) + ", " +
               std::to_string(g / 256) + ", " + std::to_string(b / 256) + "\n";
    }

    std::shared_ptr<CCameraSession> session_;
};

TEST_F(JobsTest, AutoExposeFromLevel30ThroughLevel120) {
    Open("model = 13\n" + Grey(30));
    RecordedAutoExpose job;
    RunJob(job);
    EXPECT_EQ(job.notes.Get(),
              (std::vector<std::string>{"begin", "Reading new data", "Increasing exposure",
                                        "Reading new data", "Calculating", "Success.", "end ok"}));
    // Level 30 is too low to calculate from, so the exposure goes up fourfold to 40 ms, where the
    // scene reads 120. Scaling that to the target of 250 gives 40 ms x 250 / 120, about 83.3 ms.
    // The product comes first and the divisions last to keep the integer rounding the same as the
    // job's.
    EXPECT_EQ(job.Exposure(), 40 * kTenMillisNs * 250 / 120 / 10);
    EXPECT_EQ(SessionExposure(), job.Exposure());
}

TEST_F(JobsTest, AutoExposeSaturatedAtEveryStepFailsAfterSixDivisions) {
    // Full reflectance plus a full offset keeps the image saturated however short the exposure
    // gets, so the job can only run out of steps.
    Open("model = 13\nscene = uniform\nreflectance = 1\nscene_offset = 1\n");
    RecordedAutoExpose job;
    RunJob(job);
    EXPECT_EQ(job.notes.Count("Decreasing exposure"), 6);
    EXPECT_EQ(job.notes.Count("Reading new data"), 6);
    EXPECT_EQ(job.notes.Get().back(), "end failed");
    EXPECT_EQ(job.notes.Count("failed"), 1);
    // A failed run must put back the exposure it began with and not leave the last divided one.
    EXPECT_EQ(SessionExposure(), kTenMillisNs);
}

TEST_F(JobsTest, AutoExposeOnColourTakesTheBrightestChannel) {
    Open("preset = SabrelB\n" + Colour(200, 90, 90));
    RecordedAutoExpose job;
    RunJob(job);
    EXPECT_EQ(job.notes.Count("Reading new data"), 1);
    // Red is the brightest at 200, so the result is 10 ms x 250 / 200 = 12.5 ms. Going by green or
    // blue at 90 would drive red into saturation. The level is usable at once, hence the single
    // frame read.
    EXPECT_EQ(job.Exposure(), kTenMillisNs * 250 / 200);
}

TEST_F(JobsTest, AutoExposeOnATooSmallSelectionTakesNoFrame) {
    Open("model = 13\n" + Grey(30));
    // Three pixels wide is below what the job accepts, even with a height of 100.
    session_->SetPendingRoi(10, 10, 3, 100);
    RecordedAutoExpose job;
    RunJob(job);
    EXPECT_EQ(job.notes.Get(), (std::vector<std::string>{"begin", "too small", "end failed"}));
    EXPECT_EQ(SessionExposure(), kTenMillisNs);
}

struct BayerCase {
    const char* name;
    double r, g, b;
    std::vector<std::string> notes;
    // In thousandths, in the order red, green, blue; 1000 leaves a colour unchanged.
    std::array<std::uint32_t, 3> scales;  // what the session keeps
};

TEST_F(JobsTest, WhiteBalanceOfBayerAreas) {
    // Red and blue are scaled up to green. In the first case 160 / 100 gives 1600 and 160 / 80
    // gives 2000. In the second, halving the exposure brings the means to 50, 105 and 40, so 105 /
    // 50 gives 2100 and 105 / 40 gives 2625. In the third, blue at 15 ends the job and the scales
    // stay neutral.
    const BayerCase cases[] = {
        {"in range at once",
         100,
         160,
         80,
         {"begin", "Reading new data", "Balancing", "Success.", "end ok"},
         {1600, 1000, 2000}},
        {"green too bright halves the exposure",
         100,
         210,
         80,
         {"begin", "Reading new data", "Reducing exposure", "Reading new data", "Balancing",
          "Success.", "end ok"},
         {2100, 1000, 2625}},
        {"blue too dark",
         90,
         120,
         15,
         {"begin", "Reading new data", "too dark 001", "end failed"},
         {1000, 1000, 1000}},
    };
    for (const BayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open("preset = SabrelB\n" + Colour(c.r, c.g, c.b));
        session_->SetPendingRoi(100, 100, 200, 200);
        // The settings file carries the scales of the case before.
        session_->Options().scaleRed = session_->Options().scaleBlue = 1000;
        RecordedWhiteBalance job;
        RunJob(job);
        EXPECT_EQ(job.notes.Get(), c.notes);
        const SessionOptions& o = session_->Options();
        EXPECT_EQ((std::array<std::uint32_t, 3>{o.scaleRed, o.scaleGreen, o.scaleBlue}), c.scales);
        // Each case opens a camera of its own, so this one is closed before the next Open replaces
        // the session.
        CloseCamera(session_);
    }
}

TEST_F(JobsTest, WhiteBalanceWithoutASelectionTakesNoFrame) {
    Open("preset = SabrelB\n" + Colour(100, 160, 80));
    RecordedWhiteBalance job;
    RunJob(job);
    // Unlike auto-expose, which runs without a region set, white balance needs one and ends before
    // reading any frame.
    EXPECT_EQ(job.notes.Get(), (std::vector<std::string>{"begin", "no selection", "end failed"}));
}

}  // namespace
}  // namespace orva::capture::testing

namespace orva::capture::testing {
namespace {

TEST_F(JobsTest, WhiteBalanceBehindAFilterWheelBalancesTheColourExposures) {
    Open("model = 13\n" + Colour(100, 150, 60));
    // Red and blue get exposures of their own here, while cvprm64Exposure serves green. All three
    // start at 10 ms, so the first means are the scene's 100, 150 and 60.
    ASSERT_EQ(session_->SetParam64(cvprm64ExposureRed, kTenMillisNs), cverrSuccess);
    ASSERT_EQ(session_->SetParam64(cvprm64ExposureBlue, kTenMillisNs), cverrSuccess);
    session_->ApplyFormat();
    session_->SetPendingRoi(100, 100, 200, 200);
    RecordedWhiteBalance job;
    RunJob(job);
    EXPECT_EQ(job.notes.Get(),
              (std::vector<std::string>{"begin", "Reading new data", "Changing exposure",
                                        "Reading new data", "Balancing", "Success.", "end ok"}));
    // Blue doubled once; the means 100, 150, 120 count as 100, 150, 60.
    const double avg = (100.0 + 150.0 + 60.0) / 3;
    std::uint64_t red = 0, green = 0, blue = 0;
    session_->GetParam64(cvprm64ExposureRed, &red);
    session_->GetParam64(cvprm64Exposure, &green);
    session_->GetParam64(cvprm64ExposureBlue, &blue);
    // The exposures are moved so that every colour meets the average of 310 / 3, about 103.3: red
    // goes to about 10.33 ms and green to 6.89 ms. Blue is worked out from its doubled 20 ms and
    // the mean of 120 read there, giving about 17.22 ms.
    EXPECT_EQ(red, static_cast<std::uint64_t>(kTenMillisNs / 100.0 * avg));
    EXPECT_EQ(green, static_cast<std::uint64_t>(kTenMillisNs / 150.0 * avg));
    EXPECT_EQ(blue, static_cast<std::uint64_t>(2 * kTenMillisNs / 120.0 * avg));
}

}  // namespace
}  // namespace orva::capture::testing
