/*
 * Drives the filter pipeline with scripted filters that add to samples, expand them or answer with
 * a chosen status. The pipeline has two entry points: one takes separate input and output records,
 * the other takes an image and writes results back into it. In both, the filters run in list
 * order, each reads the result before it, and the scratch buffer sized at set-up holds a result
 * between filters. The tests compare the status, the ready flag, the bytes and the frame
 * description after a run, then cover short buffers and management of the filter list. A pipeline
 * has to be set up before it processes, and filters should be added after that, because they learn
 * the frame size when they are added.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "childdriver/image/cv_image_pipeline.h"
#include "childdriver/image/tests/test_filters.h"
#include "childdriver/primitives/prim_cpu.h"

namespace CV {
namespace {

using testing::FilterScript;
using testing::ScriptedFilter;
using Bytes = std::vector<std::uint8_t>;

// A 4 x 2 monochrome 8-bit frame; the pipeline is set up for it (48 bytes
// of scratch).
constexpr std::uint32_t kWidth = 4;
// The scratch size follows from 4 x 2 pixels at six bytes each.
constexpr std::uint32_t kHeight = 2;
const Bytes kFrame = {1, 2, 3, 4, 5, 6, 7, 8};
// Does not occur in the frame or in any expected result, so a byte with this value was not
// written.
constexpr std::uint8_t kUntouched = 0xEE;

// The sum wraps at 256 like the 8-bit samples themselves.
Bytes Plus(const Bytes& bytes, int add) {
    Bytes result;
    for (std::uint8_t b : bytes) result.push_back(static_cast<std::uint8_t>(b + add));
    return result;
}

// Mirrors a script with an expansion of 3: {1, 2} becomes {1, 1, 1, 2, 2, 2}.
Bytes Repeat3(const Bytes& bytes) {
    Bytes result;
    for (std::uint8_t b : bytes) result.insert(result.end(), 3, b);
    return result;
}

// One filter of a chain: what it is told to do, and whether it is switched on.
struct Step {
    FilterScript script;
    bool enabled = true;
};

// Filters built from steps and listed in a pipeline, in order.
struct Chain {
    CvImagePipeline pipeline;
    // The pipeline is given the address of each filter, so the filters must not move. Appending to
    // a deque leaves earlier elements where they are, while a growing vector would relocate them.
    std::deque<ScriptedFilter> filters;

    explicit Chain(const std::vector<Step>& steps, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
        // Set-up comes first so that each filter is told the real frame size when it is added.
        pipeline.Setup(width, height);
        for (const Step& step : steps) {
            ScriptedFilter& filter = filters.emplace_back(step.script);
            // A disabled filter is still listed and takes its place in the chain.
            if (!step.enabled) filter.Disable();
            pipeline.AddFilter(&filter);
        }
    }
    // Calls per filter in chain order, so {1, 1, 0} means the third filter was not reached or was
    // disabled.
    std::vector<int> Processed() const {
        std::vector<int> counts;
        for (const ScriptedFilter& f : filters) counts.push_back(f.processed);
        return counts;
    }
};

// A caller's input and output records over buffers of their own.
struct Records {
    // The records below point into these two vectors, so an object of this type must not be
    // copied: the copy's records would still refer to the original's buffers.
    Bytes input = kFrame;
    Bytes output = Bytes(32, kUntouched);
    CvInImageBufferStruct in;
    CvOutImageBufferStruct out;

    // Sets the capacity the record claims. The vector behind it keeps 32 bytes unless a test
    // resizes it as well.
    explicit Records(std::uint32_t outCapacity = 32) {
        in.data = input.data();
        in.size = static_cast<std::uint32_t>(input.size());
        in.width = kWidth;
        in.height = kHeight;
        in.bitDepth = 8;
        in.imageFormat = cvfmtMono8;
        out.data = output.data();
        out.capacity = outCapacity;
    }
    Bytes Written() const { return {out.data, out.data + out.size}; }
    // Reads through the record and not from the input vector, because the pipeline redirects the
    // input record to its own copy of the latest result. The pipeline must therefore still exist
    // when this is called.
    Bytes Current() const { return {in.data, in.data + in.size}; }
    // Both parts matter: the size shows that no result was reported, and the bytes show that none
    // was written without a report.
    bool OutputUntouched() const { return output == Bytes(32, kUntouched) && out.size == 0; }
};

// The image owns its buffer, which lets the pipeline enlarge it.
std::unique_ptr<CvExImage> MakeFrame() {
    std::uint8_t* buffer = CvExImage::AllocateBuffer(static_cast<std::uint32_t>(kFrame.size()));
    std::copy(kFrame.begin(), kFrame.end(), buffer);
    return std::make_unique<CvExImage>(buffer, static_cast<std::uint32_t>(kFrame.size()), kWidth, kHeight, 8, 1000,
                                       1.0, cvfmtMono8, cvCameraImageFormatMonochrome, cvColourPatternRed, 0, false,
                                       8, 0, 1, false, 1, 0, nullptr, true);
}

Bytes Samples(const CvExImage& image) {
    const auto* p = static_cast<const std::uint8_t*>(image.GetImageData());
    return {p, p + image.GetImageSize()};
}

// ---- Status table, record form ---------------------------------------------

struct ChainCase {
    const char* name;
    std::vector<Step> steps;
    FilterStatus status;
    bool ready;
    // Expected number of calls for each filter, in list order.
    std::vector<int> processed;
    Bytes output;   // what the output record holds; empty: never written
    Bytes current;  // what the input record holds afterwards
};

// Statuses 0 (written) and 31 (pass through) let the chain continue. Status 6 also continues but
// clears ready for the whole run, even if a later filter writes. Other statuses in the table stop
// the chain and are returned. A disabled filter counts as a pass through, but does not copy the
// frame to the output, so a chain with nothing else leaves no frame and is not ready.
TEST(CvImagePipelineRecords, StatusesDecideTheFrame) {
    const ChainCase cases[] = {
        {"pass through copies the frame to the output", {{{.status = 31}}}, 31, true, {1}, kFrame, kFrame},
        {"a written result is kept in both records", {{{.add = 10}}}, 0, true, {1}, Plus(kFrame, 10),
         Plus(kFrame, 10)},
        {"each filter reads the result before it", {{{.add = 10}}, {{.add = 1}}}, 0, true, {1, 1},
         Plus(kFrame, 11), Plus(kFrame, 11)},
        {"pass through then a writer", {{{.status = 31}}, {{.add = 1}}}, 0, true, {1, 1}, Plus(kFrame, 1),
         Plus(kFrame, 1)},
        {"an only filter that is disabled leaves no frame", {{{.add = 10}, false}}, 31, false, {0}, {}, kFrame},
        {"a disabled last filter keeps the earlier result", {{{.add = 10}}, {{.add = 1}, false}}, 31, true,
         {1, 0}, Plus(kFrame, 10), Plus(kFrame, 10)},
        {"kept back, then written: not ready", {{{.status = 6}}, {{.add = 10}}}, 0, false, {1, 1},
         Plus(kFrame, 10), Plus(kFrame, 10)},
        {"kept back by the last filter", {{{.add = 10}}, {{.status = 6}}}, 6, false, {1, 1}, Plus(kFrame, 10),
         Plus(kFrame, 10)},
        {"a failure stops the chain and its output is not taken",
         {{{.add = 10}}, {{.status = 5, .add = 50, .writesBeforeAnswer = true}}, {{.add = 1}}}, 5, false,
         {1, 1, 0}, Plus(kFrame, 60), Plus(kFrame, 10)},
        {"a negative status is a failure", {{{.status = -2}}, {{.add = 1}}}, -2, false, {1, 0}, {}, kFrame},
        {"a camera status is handed on", {{{.status = 31}}, {{.status = 9}}}, 9, false, {1, 1}, kFrame, kFrame},
        {"no layout for the format", {{{.status = 29}}}, 29, false, {1}, {}, kFrame},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(c.steps);
        Records records;
        // Starts as the opposite of the expected value, so a run that does not set the flag fails
        // the check.
        bool ready = !c.ready;
        EXPECT_EQ(chain.pipeline.ProcessImage(&records.in, &records.out, &ready), c.status);
        EXPECT_EQ(ready, c.ready);
        EXPECT_EQ(chain.Processed(), c.processed);
        // An empty expectation means the output must still hold its fill pattern and a size of 0.
        if (c.output.empty()) {
            EXPECT_TRUE(records.OutputUntouched());
        } else {
            EXPECT_EQ(records.Written(), c.output);
        }
        // After the failing filter that writes first, the output holds the frame plus 60 (10, then
        // 50 more), while the input record stays at plus 10. A failed result reaches the output
        // buffer but is not carried over to the next stage.
        EXPECT_EQ(records.Current(), c.current);
        EXPECT_EQ(records.input, kFrame);  // the caller's input buffer is only read
    }
}

TEST(CvImagePipelineRecords, NotSetUpReturns27AndLeavesReadyAlone) {
    CvImagePipeline pipeline;
    ScriptedFilter filter;
    pipeline.AddFilter(&filter);
    Records records;
    // Tries both starting values, because a flag that was false before and after would not reveal
    // a write of false.
    for (bool ready : {false, true}) {
        bool seen = ready;
        EXPECT_EQ(pipeline.ProcessImage(&records.in, &records.out, &seen), kPipelineNotSetUp);
        EXPECT_EQ(seen, ready);
    }
    // The set-up check comes before any filter is called.
    EXPECT_EQ(filter.processed, 0);
}

TEST(CvImagePipelineRecords, NoFiltersReturns30AndReady) {
    CvImagePipeline pipeline;
    pipeline.Setup(kWidth, kHeight);
    Records records;
    bool ready = false;
    EXPECT_EQ(pipeline.ProcessImage(&records.in, &records.out, &ready), kPipelineNoFilters);
    // An empty chain has its own status, yet counts as ready: there is nothing that could hold the
    // frame back.
    EXPECT_TRUE(ready);
}

TEST(CvImagePipelineRecords, NullRecordsAreRefused) {
    Chain chain(std::vector<Step>{Step{}});
    Records records;
    bool ready = false;
    EXPECT_EQ(chain.pipeline.ProcessImage(nullptr, &records.out, &ready), kPipelineBadArgument);
    // The input and the output record are checked separately, so one valid record does not excuse
    // the other.
    EXPECT_EQ(chain.pipeline.ProcessImage(&records.in, nullptr, &ready), kPipelineBadArgument);
    EXPECT_FALSE(ready);
    // ready itself may be left out.
    EXPECT_EQ(chain.pipeline.ProcessImage(&records.in, &records.out, nullptr), kFilterWrote);
}

TEST(CvImagePipelineRecords, RecordsFollowTheFormatAndSizeOfEachResult) {
    // The first filter turns 8 bytes into 24 and reports a new format. The second passes the frame
    // through and so shows what it was handed.
    Chain chain({{{.expand = 3, .outWidth = 4, .outHeight = 2, .outFormat = cvfmtRgb24}}, {{.status = 31}}});
    Records records;
    bool ready = false;
    // The status is that of the last filter, not a summary: the first one wrote, but the caller
    // sees pass through.
    EXPECT_EQ(chain.pipeline.ProcessImage(&records.in, &records.out, &ready), kFilterPassThrough);
    EXPECT_TRUE(ready);
    const ScriptedFilter& second = chain.filters[1];
    EXPECT_EQ(second.seenFormat, cvfmtRgb24);
    // The second filter must read the expanded samples, not the caller's original frame.
    EXPECT_EQ(second.seenSamples, Repeat3(kFrame));
    EXPECT_EQ(records.out.imageFormat, cvfmtRgb24);
    EXPECT_EQ(records.out.size, 24u);
    EXPECT_EQ(records.Written(), Repeat3(kFrame));
    // The input record takes on the new size as well, so a caller that reuses it has to set it up
    // again.
    EXPECT_EQ(records.in.size, 24u);
}

// ---- Image form --------------------------------------------------------------

TEST(CvImagePipelineImage, ResultsAreWrittenBackIntoTheImagesOwnBuffer) {
    Chain chain({{{.add = 10}}, {{.add = 1}}});
    auto image = MakeFrame();
    void* const data = image->GetImageData();
    bool ready = false;
    EXPECT_EQ(chain.pipeline.ProcessImage(image.get(), &ready), kFilterWrote);
    EXPECT_TRUE(ready);
    // Proof that the second filter read the first result and not the original samples.
    EXPECT_EQ(chain.filters[1].seenSamples, Plus(kFrame, 10));
    // The result is as large as the frame, so the buffer stays where it was and pointers to it
    // remain valid.
    EXPECT_EQ(image->GetImageData(), data);
    EXPECT_EQ(Samples(*image), Plus(kFrame, 11));
}

TEST(CvImagePipelineImage, TheBufferGrowsToWhatTheFiltersNeed) {
    // The filter asks for three times its input, 3 x 8 = 24 bytes, and the image's buffer is
    // enlarged from 8 to that. Setting the expansion without the request would leave the buffer
    // too small.
    Chain chain({{{.expand = 3, .outWidth = 4, .outHeight = 2, .outFormat = cvfmtRgb24, .neededFactor = 3}}});
    auto image = MakeFrame();
    bool ready = false;
    EXPECT_EQ(chain.pipeline.ProcessImage(image.get(), &ready), kFilterWrote);
    EXPECT_TRUE(ready);
    EXPECT_EQ(image->GetBufferCapacity(), 24u);
    EXPECT_EQ(image->GetImageSize(), 24u);
    EXPECT_EQ(image->GetImageFormat(), cvfmtRgb24);
    // The filter read the original 8 samples, so the growth kept the frame in place.
    EXPECT_EQ(Samples(*image), Repeat3(kFrame));
}

TEST(CvImagePipelineImage, TheImageAlwaysDescribesWhatItsBufferHolds) {
    // The scripts report 8 x 1 and another format, while the frame is 4 x 2, so the image's fields
    // show whether a filter's description was taken over. A result written earlier in the chain
    // stays described after a pass through, a disabled filter or a failure. A chain with just a
    // disabled filter is ready here, unlike in the record form, since the image already holds its
    // frame.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        FilterStatus status;
        bool ready;
        Bytes samples;
        std::uint32_t format, width, height;
    } cases[] = {
        {"a written result", {{{.add = 10, .outWidth = 8, .outHeight = 1, .outFormat = cvfmtRgbx32}}}, 0, true,
         Plus(kFrame, 10), cvfmtRgbx32, 8, 1},
        {"pass through after a written result",
         {{{.add = 10, .outWidth = 8, .outHeight = 1, .outFormat = cvfmtRgbx32}}, {{.status = 31}}}, 31, true,
         Plus(kFrame, 10), cvfmtRgbx32, 8, 1},
        {"a disabled filter after a written result",
         {{{.add = 10, .outWidth = 8, .outHeight = 1, .outFormat = cvfmtRgbx32}}, {{}, false}}, 31, true,
         Plus(kFrame, 10), cvfmtRgbx32, 8, 1},
        {"a disabled only filter", {{{.add = 10}, false}}, 31, true, kFrame, cvfmtMono8, kWidth, kHeight},
        {"pass through of a grown frame keeps the frame's size", {{{.status = 31, .neededFactor = 3}}}, 31, true,
         kFrame, cvfmtMono8, kWidth, kHeight},
        {"a failure after a written result",
         {{{.add = 10, .outWidth = 8, .outHeight = 1, .outFormat = cvfmtRgbx32}}, {{.status = 5}}}, 5, false,
         Plus(kFrame, 10), cvfmtRgbx32, 8, 1},
        {"kept back", {{{.status = 6}}}, 6, false, kFrame, cvfmtMono8, kWidth, kHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(c.steps);
        auto image = MakeFrame();
        bool ready = !c.ready;
        EXPECT_EQ(chain.pipeline.ProcessImage(image.get(), &ready), c.status);
        EXPECT_EQ(ready, c.ready);
        // Compares the length too, because the samples are read by the recorded size. The frame
        // that was grown to 24 bytes for a filter that then passed it through must be back at 8.
        EXPECT_EQ(Samples(*image), c.samples);
        EXPECT_EQ(image->GetImageFormat(), c.format);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
    }
}

TEST(CvImagePipelineImage, NotSetUpLeavesImageAndReadyAlone) {
    CvImagePipeline pipeline;
    // This filter would need 24 bytes, so an unchanged capacity below shows that the set-up check
    // comes before the buffer is grown.
    ScriptedFilter filter({.neededFactor = 3});
    pipeline.AddFilter(&filter);
    auto image = MakeFrame();
    bool ready = false;
    EXPECT_EQ(pipeline.ProcessImage(image.get(), &ready), kPipelineNotSetUp);
    EXPECT_FALSE(ready);
    EXPECT_EQ(Samples(*image), kFrame);
    EXPECT_EQ(image->GetBufferCapacity(), 8u);
    // The pipeline is still not set up, yet the answer is the bad argument: a null image is
    // noticed first.
    EXPECT_EQ(pipeline.ProcessImage(static_cast<CvExImage*>(nullptr), &ready), kPipelineBadArgument);
}

TEST(CvImagePipelineImage, NoFiltersDeliversTheImageUnchanged) {
    CvImagePipeline pipeline;
    pipeline.Setup(kWidth, kHeight);
    auto image = MakeFrame();
    bool ready = false;
    EXPECT_EQ(pipeline.ProcessImage(image.get(), &ready), kPipelineNoFilters);
    EXPECT_TRUE(ready);
    // The caller gets its own samples back, so an image can be used as it is after this status.
    EXPECT_EQ(Samples(*image), kFrame);
}

// ---- Capacity ---------------------------------------------------------------------

TEST(CvImagePipelineCapacity, NothingIsWrittenPastABuffer) {
    // The set-up size fixes the scratch capacity: 1 x 1 gives 6 bytes, too few for a result of 8,
    // while 4 x 2 gives 48. The output capacities of 4 and 7 are both short of the 8-byte frame.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::uint32_t outCapacity;
        std::uint32_t setupWidth;
        std::uint32_t setupHeight;
        bool outputUntouched;
    } cases[] = {
        {"pass through into a short output", {{{.status = 31}}}, 4, kWidth, kHeight, true},
        {"a writer refuses a short output", {{{.add = 1}}}, 7, kWidth, kHeight, true},
        {"a size reported beyond the output", {{{.misreportSize = true}}}, 32, kWidth, kHeight, true},
        // The result fits the caller's output but not the 6 bytes of scratch
        // the next filter would read it from.
        {"a result larger than the scratch buffer", {{{.add = 1}}}, 32, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(c.steps, c.setupWidth, c.setupHeight);
        Records records(c.outCapacity);
        records.output.resize(c.outCapacity);  // the sanitizer sees any write past it
        records.out.data = records.output.data();
        bool ready = true;
        EXPECT_EQ(chain.pipeline.ProcessImage(&records.in, &records.out, &ready), kFilterOutputTooSmall);
        EXPECT_FALSE(ready);
        // In each case the input record must still describe the caller's frame, since no result
        // was accepted.
        EXPECT_EQ(records.Current(), kFrame);
        // In the scratch case the filter has already written its 8 bytes to the roomy output when
        // the copy to the 6 bytes of scratch is refused, so the output may have changed there.
        if (c.outputUntouched) {
            EXPECT_EQ(records.output, Bytes(c.outCapacity, kUntouched));
        }
    }
}

TEST(CvImagePipelineCapacity, AnImageIsNeverWrittenPastItsBuffer) {
    // The image form writes to scratch first and copies to the image afterwards, so a result has
    // two limits to pass. The cases break them one at a time.
    struct Case {
        const char* name;
        FilterScript script;
        std::uint32_t setupWidth;
        std::uint32_t setupHeight;
    } cases[] = {
        // 24 bytes of result, 12 of scratch: the filter refuses.
        {"a result larger than the scratch buffer", {.expand = 3, .neededFactor = 3}, 2, 1},
        // The filter asks for nothing more but writes 24 bytes: they fit the
        // scratch buffer, not the image's 8.
        {"a result larger than the image's buffer", {.expand = 3}, kWidth, kHeight},
        {"a size reported beyond the scratch buffer", {.misreportSize = true}, kWidth, kHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain({{c.script}}, c.setupWidth, c.setupHeight);
        auto image = MakeFrame();
        bool ready = true;
        EXPECT_EQ(chain.pipeline.ProcessImage(image.get(), &ready), kFilterOutputTooSmall);
        EXPECT_FALSE(ready);
        // Reads a fixed 8 bytes instead of going by the recorded size, so a wrong size cannot hide
        // or cause a mismatch. The size has its own check below.
        const Bytes kept(static_cast<const std::uint8_t*>(image->GetImageData()),
                         static_cast<const std::uint8_t*>(image->GetImageData()) + kFrame.size());
        EXPECT_EQ(kept, kFrame);
        EXPECT_EQ(image->GetImageSize(), kFrame.size());
        // The filter's description is dropped together with its samples. Otherwise the image would
        // claim a format its buffer does not hold.
        EXPECT_EQ(image->GetImageFormat(), cvfmtMono8);
    }
}

// Needing 0 bytes fits even without a buffer, while a null buffer has no room for 1 byte whatever
// capacity it claims.
TEST(CvImagePipelineCapacity, OutputRoomCheck) {
    std::uint8_t buffer[8];
    struct Case {
        std::uint8_t* data;
        std::uint32_t capacity;
        // Sizes are compared in 64 bits. 0x100000000 cut to 32 bits would become 0 and seem to
        // fit.
        std::uint64_t bytes;
        bool fits;
    } cases[] = {
        {buffer, 8, 8, true},
        {buffer, 8, 9, false},
        {buffer, 8, 0, true},
        {nullptr, 0, 0, true},
        {nullptr, 8, 1, false},
        {buffer, 0xFFFFFFFF, 0x100000000ULL, false},
    };
    for (const Case& c : cases) {
        CvOutImageBufferStruct out;
        out.data = c.data;
        out.capacity = c.capacity;
        EXPECT_EQ(out.HasRoomFor(c.bytes), c.fits) << c.capacity << " " << c.bytes;
        EXPECT_EQ(CvImageFilter::CheckOutputCapacity(&out, c.bytes), c.fits ? kFilterWrote : kFilterOutputTooSmall);
    }
    // A missing record is refused even for 0 bytes, unlike a record that has a null buffer.
    EXPECT_EQ(CvImageFilter::CheckOutputCapacity(nullptr, 0), kFilterOutputTooSmall);
}

// ---- Set-up and the filter list -----------------------------------------------------

TEST(CvImagePipelineSetup, ScratchHoldsSixBytesPerPixel) {
    CvImagePipeline pipeline;
    EXPECT_FALSE(pipeline.IsSetUp());
    EXPECT_EQ(pipeline.GetWidth(), 0u);
    pipeline.Setup(4, 2);
    EXPECT_TRUE(pipeline.IsSetUp());
    // 4 x 2 pixels x 6 bytes = 48.
    EXPECT_EQ(pipeline.GetScratchCapacity(), 48u);
    pipeline.Setup(10, 3);
    // A second set-up replaces the first: 10 x 3 x 6 = 180.
    EXPECT_EQ(pipeline.GetScratchCapacity(), 180u);
    EXPECT_EQ(pipeline.GetWidth(), 10u);
    EXPECT_EQ(pipeline.GetHeight(), 3u);
}

TEST(CvImagePipelineSetup, ASizeWhoseScratchCannotBeHadLeavesThePipelineNotSetUp) {
    CvImagePipeline pipeline;
    // A working set-up comes first, to show that the failed one does not leave the old size in
    // use.
    pipeline.Setup(4, 2);
    // A product kept in 32 bits would wrap to 0 and look like a tiny request.
    pipeline.Setup(65536, 65536);  // 24 GiB of scratch: more than 32 bits can count
    EXPECT_FALSE(pipeline.IsSetUp());
    Records records;
    bool ready = false;
    EXPECT_EQ(pipeline.ProcessImage(&records.in, &records.out, &ready), kPipelineNotSetUp);
}

TEST(CvImagePipelineSetup, AddFilterInitsWithTheSetUpSize) {
    CvImagePipeline pipeline;
    ScriptedFilter early;
    pipeline.AddFilter(&early);  // before Setup: told 0 x 0
    pipeline.Setup(640, 480);
    ScriptedFilter late;
    pipeline.AddFilter(&late);
    // A filter that depends on its size has to be added after the set-up, or added again when the
    // frame size changes.
    EXPECT_EQ(early.inits, 1);  // Setup does not tell filters already listed
    EXPECT_EQ(early.initWidth, 0u);
    EXPECT_EQ(late.initWidth, 640u);
    EXPECT_EQ(late.initHeight, 480u);
    pipeline.AddFilter(nullptr);
    // Null was not listed, so the chain needs no null entries skipped while it runs.
    EXPECT_EQ(pipeline.GetFilterCount(), 2u);
}

TEST(CvImagePipelineSetup, RemoveFilterTakesTheFirstEntryOnly) {
    Chain chain(std::vector<Step>{});
    ScriptedFilter a({.add = 1});
    ScriptedFilter absent;
    chain.pipeline.AddFilter(&a);
    // The same filter may be listed twice. It then runs twice per frame and needs two removals.
    chain.pipeline.AddFilter(&a);
    EXPECT_TRUE(chain.pipeline.RemoveFilter(&a));
    EXPECT_EQ(chain.pipeline.GetFilterCount(), 1u);
    // An unknown filter is reported with false and leaves the list as it was.
    EXPECT_FALSE(chain.pipeline.RemoveFilter(&absent));
    EXPECT_TRUE(chain.pipeline.RemoveFilter(&a));
    EXPECT_FALSE(chain.pipeline.RemoveFilter(&a));
    EXPECT_EQ(chain.pipeline.GetFilterCount(), 0u);
}

// The change is not rolled back. After a refusal the filters before the refusing one have the new
// format and those after it keep the old, so the caller has to set a format that each filter
// accepts before going on.
TEST(CvImagePipelineSetup, SetOutputFormatStopsAtTheFirstRefusal) {
    Chain chain({{{}}, {{.setOutputFormatAnswer = 29}}, {{}}});
    EXPECT_EQ(chain.pipeline.SetOutputFormat(cvfmtRgb24), 29);
    EXPECT_EQ(chain.filters[0].outputFormat, cvfmtRgb24);
    EXPECT_EQ(chain.filters[2].outputFormat, 0u);  // not called: keeps its old format

    Chain empty(std::vector<Step>{});
    // With no filter to refuse, an empty chain accepts any format.
    EXPECT_EQ(empty.pipeline.SetOutputFormat(cvfmtRgb24), 0);
}

TEST(CvImagePipelineSetup, ResetFiltersResetsEveryFilter) {
    Chain chain({{{}}, {{}, false}});
    chain.pipeline.ResetFilters();
    EXPECT_EQ(chain.filters[0].resets, 1);
    // The second filter is disabled and is still reset, so it carries no old state when it is
    // enabled again.
    EXPECT_EQ(chain.filters[1].resets, 1);
}

TEST(CvImagePipelineSetup, NeededOutputSizeCountsDisabledFiltersToo) {
    Chain chain({{{}}, {{.neededFactor = 3}, false}});
    Records records;
    // The answer is the larger of the two needs, 8 and 3 x 8 = 24, and not their sum. Counting a
    // disabled filter means the buffer is already large enough if that filter is enabled later.
    EXPECT_EQ(chain.pipeline.GetNeededOutputBufferSize(&records.in), 24u);
    Chain plain(std::vector<Step>{Step{}});
    EXPECT_EQ(plain.pipeline.GetNeededOutputBufferSize(&records.in), 8u);
    // Null yields 0 here and not a status, because the return value is a size.
    EXPECT_EQ(plain.pipeline.GetNeededOutputBufferSize(nullptr), 0u);
}

TEST(CvImagePipelineSetup, ConstructionStoresTheProcessorLevelAgain) {
    // Makes sure the detected level is stored before it is read as the reference.
    static_cast<void>(prim_init_cpu_level());
    const PrimCpuLevel detected = prim_cpu_level.load();
    // Picks a value that surely differs from the detected one: 1 if that was 0, otherwise 0. The
    // level is shared by the whole process, and the constructor below puts it back for later
    // tests.
    prim_cpu_level.store(detected == 0 ? 1 : 0);
    { CvImagePipeline pipeline; }
    EXPECT_EQ(prim_cpu_level.load(), detected);
}

TEST(CvImageFilterBase, StartsEnabledAndAsksForTheInputSize) {
    ScriptedFilter filter;
    CvImageFilter& base = filter;
    EXPECT_TRUE(base.IsEnabled());
    base.Disable();
    EXPECT_FALSE(base.IsEnabled());
    ScriptedFilter copy(filter);
    // The copy was made while the original was disabled. Enabling the original afterwards does not
    // concern it.
    EXPECT_FALSE(copy.IsEnabled());  // a copy takes the enabled flag
    base.Enable();
    EXPECT_TRUE(base.IsEnabled());

    // The base's own answer, for filters that do not replace it.
    struct Plain : CvImageFilter {
        // The three overrides satisfy the interface, and the size query is left to the base class
        // on purpose.
        FilterStatus Process(const CvInImageBufferStruct*, CvOutImageBufferStruct*) override { return 31; }
        FilterStatus Init(std::uint32_t, std::uint32_t) override { return 0; }
        FilterStatus SetOutputFormat(std::uint32_t) override { return 0; }
    } plain;
    CvInImageBufferStruct in;
    in.size = 1234;
    // The base asks for as much room as the input takes, so a filter whose output is larger has to
    // replace this method.
    EXPECT_EQ(plain.GetNeededOutputBufferSize(&in), 1234u);
}

}  // namespace
}  // namespace CV
