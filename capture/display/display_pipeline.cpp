/*
 * Runs a frame through a chain of stages that either pass it on or write a new one, and hands out
 * the result. A refresh takes the source's newest frame, merges header settings into the
 * parameters, sets up the stages in order and then does pixel work only in those that do not pass.
 * Setup links each stage to the output record of the one before, so Process relies on the Setup of
 * the same refresh. When all stages pass, readers get the source's own frame, which is to be
 * released before the next refresh.
 */
#include "capture/display/display_pipeline.h"

#include <cmath>
#include <new>

#include "capture/display/image_format.h"

namespace orva::capture {

namespace {
// Frames the tables can index: every sample below 2^bitDepth.
constexpr std::uint16_t kMinBitDepth = 8;
constexpr std::uint16_t kMaxBitDepth = 16;
}  // namespace

bool CPipelineStage::EnsureBuffer(std::uint32_t size, bool pass, const Orva_Frame* in,
                                  Orva_Frame* out) {
    in_ = in;
    out_ = out;
    pass_ = pass;
    failed_ = false;
    if (pass) {
        buffer_.reset();
        bufferSize_ = 0;
    } else if (!buffer_ || size != bufferSize_) {
        // The old buffer goes first, so the two are not held at the same time.
        buffer_.reset();
        bufferSize_ = 0;
        // Zero-filled: bytes no stage writes (pad bytes, borders) hold 0.
        buffer_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
        if (!buffer_) {
            // Returns before out is filled; bufferSize_ is 0 and buffer_ null, so the next setup
            // that needs a buffer tries again.
            failed_ = true;
            return false;
        }
        bufferSize_ = size;
        ++allocations_;
    }
    *out = *in;
    // After the plain copy, out shares the input's buffer, which is what passing means. A working
    // stage swaps in its own buffer here and corrects the dimensions, format and size in its
    // Setup.
    if (!pass) {
        out->pBuffer = buffer_.get();
        out->bufferSize = bufferSize_;
    }
    return true;
}

void CStageChain::Add(CPipelineStage* stage) { entries_.push_back({stage, {}}); }

bool CStageChain::Setup(const Orva_Frame* in, Orva_Frame* out, DisplayTransform* transform,
                        bool* failed) {
    *transform = DisplayTransform{};
    allPass_ = true;
    *failed = false;
    bool earlierWork = false;
    const Orva_Frame* input = in;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The last stage describes its output straight in the caller's record, the others in their
        // own entry. Stages keep these pointers for Process, so entries_ must not grow in between.
        Orva_Frame* output = i + 1 == entries_.size() ? out : &entries_[i].frame;
        if (!entries_[i].stage->Setup(input, output, earlierWork, transform)) {
            earlierWork = true;
            allPass_ = false;
        }
        // Setup returns the pass decision, not success, so failure is asked for separately. The
        // stages after a failed one are not set up.
        if (entries_[i].stage->Failed()) {
            *failed = true;
            return allPass_;
        }
        input = output;
    }
    return allPass_;
}

void CStageChain::Process() {
    if (allPass_) return;
    for (Entry& e : entries_) {
        if (!e.stage->Passing()) e.stage->Process();
    }
}

// The order of these calls is the order of processing. The chain holds pointers to members of this
// object, which is why the pipeline cannot be copied.
CDisplayPipeline::CDisplayPipeline(CFrameSource* source) : source_(source) {
    chain_.Add(&ratio_);
    chain_.Add(&lineDouble_);
    chain_.Add(&reduce_);
    chain_.Add(&levels_);
    chain_.Add(&demosaic_);
    chain_.Add(&enlarge_);
}

void CDisplayPipeline::SetParams(const DisplayParams* params) {
    if (params == nullptr) return;
    levels_.params = params->levels;
    enlarge_.params = params->enlarge;
    reduce_.params = params->reduce;
    demosaic_.params = params->demosaic;
    ratio_.params = params->ratio;
    lineDouble_.params = params->lineDouble;
}

void CDisplayPipeline::GetParams(DisplayParams* params) const {
    if (params == nullptr) return;
    params->levels = levels_.params;
    params->enlarge = enlarge_.params;
    params->reduce = reduce_.params;
    params->demosaic = demosaic_.params;
    params->ratio = ratio_.params;
    params->lineDouble = lineDouble_.params;
}

void CDisplayPipeline::Refresh() {
    Orva_Frame frame{};
    FrameHeader header{};
    if (source_ == nullptr || !source_->GetNewestFrame(&frame, &header)) return;

    // Header values are merged into the full set and written back to the stages, so GetParams
    // reports them afterwards and a later headerMode of 0 starts from them.
    DisplayParams params;
    GetParams(&params);
    if (headerMode >= 1 && headerMode <= 3) {
        params.lineDouble.scaleX = header.scaleX;
        params.lineDouble.scaleY = header.scaleY;
        params.ratio.factor = header.ratioFactor;
        params.levels.channel[0].scale = header.redScale;
        params.levels.channel[1].scale = header.greenScale;
        params.levels.channel[2].scale = header.blueScale;
        if (headerMode == 3) params.demosaic.algorithm = header.demosaic;
    }
    SetParams(&params);

    // A frame the tables cannot index, or a stage without its buffer, ends
    // the refresh with no output.
    const std::uint32_t bytes = CalcImageSize(frame.format, frame.width, frame.height);
    // The byte check matters because the stages index the buffer by width and height alone.
    bool failed = frame.bitDepth < kMinBitDepth || frame.bitDepth > kMaxBitDepth ||
                  frame.pBuffer == nullptr || bytes == 0 || frame.bufferSize < bytes;
    if (!failed) allPass_ = chain_.Setup(&frame, &output_, &transform_, &failed);
    if (failed) {
        outputValid_ = false;
        allPass_ = false;
        source_->ReleaseFrame();
        return;
    }
    outputValid_ = true;
    outputHeader_ = header;
    if (!allPass_) chain_.Process();
    // If every stage passed, output_ points at the source's buffer, so the callback has to run
    // before the frame is released.
    if (callbackSet_ && callback_ != nullptr) callback_(&output_);
    source_->ReleaseFrame();
}

// With every stage passing, the source is asked again and holds its frame until ReleaseFrame.
// Otherwise the record points at a stage's buffer, which the next Refresh may overwrite or free.
bool CDisplayPipeline::GetNewestFrame(Orva_Frame* frame, FrameHeader* header) {
    holding_ = true;
    if (allPass_ && outputValid_) {
        if (source_ != nullptr && source_->GetNewestFrame(frame, header)) return true;
    } else if (outputValid_ && output_.pBuffer != nullptr) {
        if (frame != nullptr) *frame = output_;
        if (header != nullptr) *header = outputHeader_;
        return true;
    }
    holding_ = false;
    return false;
}

void CDisplayPipeline::ReleaseFrame() {
    if (allPass_ && holding_ && source_ != nullptr) source_->ReleaseFrame();
    holding_ = false;
}

void CDisplayPipeline::SetFrameCallback(HostFrameCallback callback) {
    callback_ = callback;
    callbackSet_ = true;
}

// Inverts display = scale x frame + offset on each axis. At scale 0.5 and offset 0, origin 10 and
// size 5 become 20 and 10.
void CDisplayPipeline::MapRectToFrame(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width,
                                      std::uint32_t* height) const {
    const auto axis = [](std::uint32_t* origin, std::uint32_t* size, std::int32_t offset,
                         double scale) {
        double s = static_cast<double>(*size) / scale;
        double o = (static_cast<double>(*origin) - offset) / scale;
        // A negative scale runs the axis backwards, so the origin lands on the far end. With scale
        // -1 and offset 100, origin 10 and size 20 give o = 90 and s = -20, which become 70 and
        // 20.
        if (s < 0) {
            s = -s;
            o -= s;
        }
        *origin = o > 0 ? static_cast<std::uint32_t>(o + 0.5) : 0;
        *size = static_cast<std::uint32_t>(s + 0.5);
    };
    axis(x, width, transform_.offsetX, transform_.scaleX);
    axis(y, height, transform_.offsetY, transform_.scaleY);
}

void CDisplayPipeline::BuildCurve8(std::uint8_t* table, std::uint16_t black, std::uint16_t white,
                                   std::uint16_t whiteValue, std::uint16_t gamma,
                                   std::uint32_t scale) {
    if (table == nullptr) return;
    // BuildLevelTable fills entries up to 65535 whatever the input depth, so both tables are full
    // size; the 8-bit curve is the first 256 entries.
    std::vector<std::uint16_t> wide(65536), curve(65536);
    BuildLevelTable(8, 8, LevelChannel{black, white, whiteValue, gamma, scale}, true, wide.data(),
                    curve.data());
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(wide[i]);
}

std::uint32_t CDisplayPipeline::Allocations() const {
    return ratio_.Allocations() + lineDouble_.Allocations() + reduce_.Allocations() +
           levels_.Allocations() + demosaic_.Allocations() + enlarge_.Allocations();
}

}  // namespace orva::capture
