// The display pipeline: turns the newest frame of an image document into the
// image the views draw, the plug-in host receives and the save path writes.
// A fixed chain of six stages (ratio correction, line doubling, reduction,
// levels with rotation and mirror, demosaic, enlargement), each passing its
// input through or writing a buffer of its own.
//
// The pipeline has no lock: its owner (the image document) serialises every
// call. Stage buffers are zero-filled when allocated and kept while their size
// stays the same; tables are rebuilt only when one of their inputs changes, so
// a refresh of a frame of an unchanged size allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/display/pixel_kernels.h"
#include "capture/frame_header.h"
#include "childdriver/orva_api.h"

namespace orva::capture {

// ---- Parameters ---------------------------------------------------------------------------

struct LevelChannel {
    std::uint16_t black = 0;            // input level mapped to 0, on a 16-bit scale
    std::uint16_t white = 0xFFFF;       // input level mapped to the output maximum
    std::uint16_t whiteValue = 0xFFFF;  // output level at and above white; caps the scaled input
    std::uint16_t gamma = 1000;         // transfer curve exponent in thousandths
    std::uint32_t scale = 1000;         // colour gain in thousandths (Bayer input only)
    bool operator==(const LevelChannel&) const = default;
};

struct LevelsParams {
    std::uint32_t version = 1;
    std::uint32_t size = 48;
    std::array<LevelChannel, 3> channel{};  // 0 red, 1 green, 2 blue
    std::uint8_t separate = 0;              // the channels are set per colour
    std::uint8_t rotate180 = 0;
    std::uint8_t mirror = 0;
    bool operator==(const LevelsParams&) const = default;
};

struct EnlargeParams {
    std::uint32_t version = 1;
    std::uint32_t size = 12;
    std::uint32_t percent = 100;
    bool operator==(const EnlargeParams&) const = default;
};

struct ReduceParams {
    std::uint32_t version = 1;
    std::uint32_t size = 12;
    std::uint32_t percent = 100;
    bool operator==(const ReduceParams&) const = default;
};

inline constexpr std::int32_t kDefaultDemosaicOutput = -1;  // cvfmtBgrx32

struct DemosaicParams {
    std::uint32_t version = 1;
    std::uint32_t size = 16;
    std::uint32_t algorithm = 2;
    std::int32_t outputFormat = kDefaultDemosaicOutput;
    bool operator==(const DemosaicParams&) const = default;
};

struct RatioParams {
    std::uint32_t version = 1;
    std::uint32_t size = 12;
    std::uint32_t factor = 1;
    bool operator==(const RatioParams&) const = default;
};

struct LineDoubleParams {
    std::uint32_t version = 1;
    std::uint32_t size = 32;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool operator==(const LineDoubleParams&) const = default;
};

struct DisplayParams {
    LevelsParams levels;
    EnlargeParams enlarge;
    ReduceParams reduce;
    DemosaicParams demosaic;
    RatioParams ratio;
    LineDoubleParams lineDouble;
    bool operator==(const DisplayParams&) const = default;
};

// display coordinate = scale x frame coordinate + offset, per axis.
struct DisplayTransform {
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

// Where a pipeline takes its frames from (the image document's frame store).
class CFrameSource {
public:
    virtual ~CFrameSource() = default;
    // The newest frame and header, held until ReleaseFrame; false when none.
    virtual bool GetNewestFrame(Orva_Frame* frame, FrameHeader* header) = 0;
    virtual void ReleaseFrame() = 0;
};

// A source over one frame record that its owner fills (benchmarks, fuzzing).
class CFixedFrameSource : public CFrameSource {
public:
    bool GetNewestFrame(Orva_Frame* frame, FrameHeader* header) override {
        if (frame != nullptr) *frame = frame_;
        if (header != nullptr) *header = header_;
        return true;
    }
    void ReleaseFrame() override {}
    Orva_Frame frame_{};
    FrameHeader header_{};
};

// ---- Stages -------------------------------------------------------------------------------

class CPipelineStage {
public:
    virtual ~CPipelineStage() = default;
    // Decides pass-through, fills out and updates the transform; true when the
    // stage passes its input through. Failed() tells whether the buffer the
    // stage needs could not be had.
    virtual bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
                       DisplayTransform* transform) = 0;
    // The pixel work; nothing when passing through.
    virtual void Process() = 0;

    bool Passing() const { return pass_; }
    bool Failed() const { return failed_; }
    // Buffer allocations so far (for tests of their reuse).
    std::uint32_t Allocations() const { return allocations_; }

protected:
    // Sizes the owned buffer for the decision (freed when passing, else
    // reallocated zero-filled when the size changes), copies in to out and
    // points out at the owned buffer when working. False when it cannot be had.
    bool EnsureBuffer(std::uint32_t size, bool pass, const Orva_Frame* in, Orva_Frame* out);

    const Orva_Frame* in_ = nullptr;
    Orva_Frame* out_ = nullptr;
    bool pass_ = true;
    bool failed_ = false;

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t allocations_ = 0;
};

class CRatioStage : public CPipelineStage {
public:
    bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
               DisplayTransform* transform) override;
    void Process() override;
    RatioParams params;
};

class CLineDoubleStage : public CPipelineStage {
public:
    bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
               DisplayTransform* transform) override;
    void Process() override;
    LineDoubleParams params;
    std::uint32_t Mode() const { return mode_; }

private:
    std::uint32_t mode_ = 1;  // 1 pass, 2 double the rows; kept between setups
};

class CReduceStage : public CPipelineStage {
public:
    bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
               DisplayTransform* transform) override;
    void Process() override;
    ReduceParams params;

private:
    std::uint32_t step_ = 1;
};

// One lookup table of the levels stage and the inputs it was built from.
struct LevelTable {
    std::uint16_t inBits = 0;
    std::uint16_t outBits = 0;
    LevelChannel built{};
    bool valid = false;
    bool identity = false;
    // One entry per value a 16-bit sample can hold; entries above the top
    // level of the input repeat the top entry.
    std::vector<std::uint16_t> data;
    // The same as bytes, for 8-bit output.
    std::vector<std::uint8_t> data8;
};

class CLevelsStage : public CPipelineStage {
public:
    CLevelsStage();
    bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
               DisplayTransform* transform) override;
    void Process() override;
    void SetDisplayDepth8(bool on) { depth8_ = on; }
    bool DisplayDepth8() const { return depth8_; }
    // Table builds so far (for tests that tables are rebuilt only on change).
    std::uint32_t TableBuilds() const { return tableBuilds_; }
    const LevelTable& Table(int c) const { return tables_[c]; }
    LevelsParams params;

private:
    template <typename In, typename Out>
    void Map();
    template <typename In>
    void MapToBgrx();
    // The three 8-bit tables as BGRX pixels of mono input, rebuilt with them.
    void PackBgrx(std::uint32_t inFormat);

    std::array<LevelTable, 3> tables_;
    std::vector<std::uint16_t> curve_;  // scratch of a table build
    std::vector<std::uint32_t> packed_;  // mono sample -> BGRX pixel
    std::uint32_t packedBuilds_ = ~0u;   // table builds when packed_ was made
    std::uint32_t packedFormat_ = 0;
    bool grey_ = false;  // the three tables are equal
    // Whether the grey table of 16-bit samples is the straight rule of
    // linearMap_ (FitLinear), which is then computed instead of looked up.
    void FitLinear(std::uint32_t inFormat);
    bool linear_ = false;
    pixels::LinearMap linearMap_;
    std::vector<std::uint32_t> check_;  // scratch of FitLinear
    bool depth8_ = false;
    bool useScale_ = false;
    std::uint32_t tableBuilds_ = 0;
};

class CDemosaicStage : public CPipelineStage {
public:
    bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
               DisplayTransform* transform) override;
    void Process() override;
    DemosaicParams params;
};

class CEnlargeStage : public CPipelineStage {
public:
    bool Setup(const Orva_Frame* in, Orva_Frame* out, bool earlierWork,
               DisplayTransform* transform) override;
    void Process() override;
    EnlargeParams params;

private:
    std::uint32_t factor_ = 1;
};

// The level rule: fills n = 2^inBits entries of table (then repeats the top
// entry up to 65535) for a channel; scale is applied only when useScale.
// curve is scratch of 65536 entries. False for an output depth outside 8 to 16.
bool BuildLevelTable(std::uint32_t inBits, std::uint32_t outBits, const LevelChannel& channel,
                     bool useScale, std::uint16_t* table, std::uint16_t* curve);

class CStageChain {
public:
    struct Entry {
        CPipelineStage* stage = nullptr;
        Orva_Frame frame{};  // this stage's output, the next stage's input
    };
    void Add(CPipelineStage* stage);
    // Runs every stage's setup; true when all passed. failed tells whether a
    // stage could not get its buffer.
    bool Setup(const Orva_Frame* in, Orva_Frame* out, DisplayTransform* transform, bool* failed);
    void Process();
    bool AllPass() const { return allPass_; }

private:
    std::vector<Entry> entries_;
    bool allPass_ = true;
};

// ---- The pipeline -----------------------------------------------------------------------

using HostFrameCallback = void (*)(Orva_Frame* frame);

class CDisplayPipeline {
public:
    explicit CDisplayPipeline(CFrameSource* source);
    CDisplayPipeline(const CDisplayPipeline&) = delete;
    CDisplayPipeline& operator=(const CDisplayPipeline&) = delete;

    void SetParams(const DisplayParams* params);
    void GetParams(DisplayParams* params) const;
    // Runs the stages on the source's newest frame.
    void Refresh();
    // The output of the last refresh (the source's frame when every stage
    // passed, held until ReleaseFrame); false when there is none.
    bool GetNewestFrame(Orva_Frame* frame, FrameHeader* header);
    void ReleaseFrame();
    void SetDisplayDepth8(bool on) { levels_.SetDisplayDepth8(on); }
    // Maps a rectangle of display pixels to frame pixels in place.
    void MapRectToFrame(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width,
                        std::uint32_t* height) const;
    void SetFrameCallback(HostFrameCallback callback);
    // A 256-entry curve, 8 bits in and out, by the level rule (levels on the
    // 16-bit scale; the scale always applied).
    static void BuildCurve8(std::uint8_t* table, std::uint16_t black, std::uint16_t white,
                            std::uint16_t whiteValue, std::uint16_t gamma, std::uint32_t scale);

    // 0 uses only the parameters; 1, 2 and 3 take the scales and the ratio
    // factor from each frame's header; 3 also takes the demosaic algorithm.
    int headerMode = 3;

    const DisplayTransform& Transform() const { return transform_; }
    const CLevelsStage& Levels() const { return levels_; }
    // Buffer allocations of all stages so far.
    std::uint32_t Allocations() const;

private:
    HostFrameCallback callback_ = nullptr;
    CFrameSource* source_;
    bool allPass_ = false;
    bool holding_ = false;
    bool outputValid_ = false;
    Orva_Frame output_{};
    FrameHeader outputHeader_{};
    DisplayTransform transform_{};
    CRatioStage ratio_;
    CLineDoubleStage lineDouble_;
    CReduceStage reduce_;
    CLevelsStage levels_;
    CDemosaicStage demosaic_;
    CEnlargeStage enlarge_;
    CStageChain chain_;
    bool callbackSet_ = false;
};

}  // namespace orva::capture
