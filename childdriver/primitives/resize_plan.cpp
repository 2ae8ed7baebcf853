// Preparing a plan (the core's checks and tables, kept; the gather tables of
// the one-sample linear kernels) and resizing with it at the level in force.
#include "childdriver/primitives/resize_plan.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "childdriver/primitives/prim_cpu.h"
#include "childdriver/primitives/resize_planned.h"

namespace prim::resize {
namespace {

// Shared by the whole process: while it is set, calls on any thread skip the AVX2 kernels.
std::atomic<bool> g_avx2Off{false};

// RunPlan indexes this by the processor level's numeric value, so the entries must stay in level
// order. AVX2 has no entry; its planned kernels are chosen separately, on top of the last level.
const PrimResizeKernelTable* const kKernelTables[kPrimLevelCount] = {
    &prim_resize_kernels_generic, &prim_resize_kernels_sse, &prim_resize_kernels_sse2,
    &prim_resize_kernels_sse3, &prim_resize_kernels_ssse3};

// A group is two blocks. The kernels' fixed strides follow from it: 16 columns of 4 shuffle bytes
// make 64 bytes, and of 2 weights make 32 weights, so these sizes cannot change here alone.
constexpr std::int32_t kGroup = 16;  // columns per gather group
constexpr std::int32_t kBlock = 8;   // columns per window
constexpr std::int32_t kWindowBytes = 16;
constexpr std::uint8_t kZeroByte = 0x80;  // a shuffle index that gives 0

}  // namespace

// Asked again on every run, so a change takes effect at the next call without preparing the plan
// again: both linear kernels read the same gather tables.
bool ResizeAvx2Usable() {
    // The same choice as the other primitives' AVX2 kernels: level 4 on a
    // processor (and system) with AVX2.
    return prim_avx2_kernels.load(std::memory_order_relaxed) != 0 && !g_avx2Off.load(std::memory_order_relaxed);
}

// Keeps the earlier value instead of assuming false, so nested scopes restore correctly as long as
// they end in reverse order.
ScopedResizeAvx2Off::ScopedResizeAvx2Off() : previous_(g_avx2Off.exchange(true)) {}
ScopedResizeAvx2Off::~ScopedResizeAvx2Off() { g_avx2Off.store(previous_); }

}  // namespace prim::resize

using prim::resize::ResizeShape;
using prim::resize::ResizeTables;

// Takes the plan's blocks one after another into its owning slots.
class PrimResizePlan::Blocks final : public prim::resize::BlockSource {
public:
    explicit Blocks(std::array<std::unique_ptr<void, BlockFree>, 11>& slots) : slots_(slots) {}
    // n counts elements, not bytes; a width other than 2 is served as 4-byte elements. Null means
    // failure, whether from a bad count, no free slot or the allocator.
    void* Take(std::int64_t n, int elementBytes) override {
        if (n <= 0 || n > std::numeric_limits<std::int32_t>::max() || used_ == slots_.size())
            return nullptr;
        const auto count = static_cast<std::int32_t>(n);
        void* b = elementBytes == 2 ? static_cast<void*>(prim_malloc_16s(count))
                                    : static_cast<void*>(prim_malloc_32f(count));
        // The plan owns the block before the caller sees it, so a later failure can simply return
        // and let Reset free it.
        slots_[used_++].reset(b);
        return b;
    }

private:
    std::array<std::unique_ptr<void, BlockFree>, 11>& slots_;
    std::size_t used_ = 0;
};

const prim::resize::ResizeShape& PrimResizePlan::Shape() const { return shape_; }
const prim::resize::ResizeTables& PrimResizePlan::Tables() const { return tables_; }
const PrimResizeGather& PrimResizePlan::Gather() const { return gather_; }

// shape_ and request_ keep their old values; ready_ is what marks them stale. The table pointers
// are cleared along with the blocks they point into.
void PrimResizePlan::Reset() {
    ready_ = false;
    tables_ = {};
    gather_ = {};
    for (auto& block : blocks_) block.reset();
}

// Resets first, so even a rejected request loses the previous plan. ready_ is set last, once the
// tables and the request are complete.
PrimStatus PrimResizePlan::Prepare(PrimSampleType sampleType, PrimSize srcSize,
                                   std::int32_t srcStep, PrimRect roi, std::int32_t dstStep,
                                   PrimSize dstSize, double xFactor, double yFactor,
                                   PrimInterpolation kind) {
    Reset();
    if (sampleType != PRIM_SAMPLE_8U && sampleType != PRIM_SAMPLE_16U) return PRIM_ERR_SIZE;
    ResizeShape shape;
    if (const PrimStatus s =
            prim::resize::CheckShape(srcSize.width, srcSize.height, srcStep, roi.x, roi.y,
                                     roi.width, roi.height, dstStep, dstSize.width, dstSize.height,
                                     xFactor, yFactor, 0.0, 0.0, 1, 1, sampleType, 0, kind, &shape);
        s != PRIM_OK) {
        return s;
    }
    shape_ = shape;
    Blocks blocks(blocks_);
    // The comma expression frees the blocks already taken before returning the status.
    if (!prim::resize::TakeTables(shape_, blocks, &tables_)) return Reset(), PRIM_ERR_NO_MEMORY;
    prim::resize::FillTables(shape_, tables_);
    // Must follow FillTables, because it reads the column indices and weights. Other kinds keep
    // zero groups, which RunPlan takes as no gather tables.
    if (shape_.IntegerLinear() && !PrepareGather(blocks)) return Reset(), PRIM_ERR_NO_MEMORY;
    request_ = {sampleType, srcSize, srcStep, roi, dstStep, dstSize, xFactor, yFactor, kind};
    ready_ = true;
    return PRIM_OK;
}

// Factors are compared exactly; a difference in the last bit only costs another Prepare. ready_ is
// tested too because request_ outlives a Reset.
bool PrimResizePlan::Matches(PrimSampleType sampleType, PrimSize srcSize, std::int32_t srcStep,
                             PrimRect roi, std::int32_t dstStep, PrimSize dstSize, double xFactor,
                             double yFactor, PrimInterpolation kind) const {
    const Request& r = request_;
    return ready_ && r.sampleType == sampleType && r.srcSize.width == srcSize.width &&
           r.srcSize.height == srcSize.height && r.srcStep == srcStep && r.roi.x == roi.x &&
           r.roi.y == roi.y && r.roi.width == roi.width && r.roi.height == roi.height &&
           r.dstStep == dstStep && r.dstSize.width == dstSize.width &&
           r.dstSize.height == dstSize.height && r.xFactor == xFactor && r.yFactor == yFactor &&
           r.kind == kind;
}

// Lays out the gather tables when every block of eight columns has its taps
// in one window that stays inside the row's taps; otherwise leaves none (the
// plain row pass serves every column). False only when memory fails.
bool PrimResizePlan::PrepareGather(prim::resize::BlockSource& blocks) {
    using namespace prim::resize;
    const std::int32_t m = shape_.cols.count;
    const std::int32_t groups = m / kGroup;
    const std::int32_t sampleBytes = shape_.sampleType == PRIM_SAMPLE_8U ? 1 : 2;
    const std::int32_t windowSamples = kWindowBytes / sampleBytes;
    const std::int32_t* cols = tables_.colIndices;
    // Fewer than 16 columns make no whole group. This also keeps cols[m - 1] valid below.
    if (groups == 0) return true;
    // The last window ends at the row's last tap.
    const std::int32_t lastStart = cols[m - 1] + 2 - windowSamples;
    // The row's taps are shorter than one window. For 8u with a last index of 10, lastStart is 10
    // + 2 - 16 = -4, and a 16-byte load would pass the last tap.
    if (lastStart < 0) return true;
    // Every block is tested before anything is allocated, so giving up here leaves gather_ empty
    // and uses no slot.
    for (std::int32_t b = 0; b < 2 * groups; ++b) {
        const std::int32_t base = std::min(cols[kBlock * b], lastStart);
        // The right tap of the block's last column must fall inside the window. For 16u (8
        // samples) from base 0, a last index of 6 gives 7 and fits, while 7 gives 8 and does not.
        // Looking only at the last column relies on indices that do not decrease.
        if (cols[kBlock * b + kBlock - 1] + 1 - base >= windowSamples) return true;
    }
    auto* windows = static_cast<std::int32_t*>(blocks.Take(2 * groups, 4));
    if (windows == nullptr) return false;
    // 64 bytes a group, requested as 32 two-byte elements.
    auto* shuffles = static_cast<std::uint8_t*>(blocks.Take(32 * groups, 2));
    if (shuffles == nullptr) return false;
    auto* weights = static_cast<std::uint16_t*>(blocks.Take(32 * groups, 2));
    if (weights == nullptr) return false;
    const auto* pairs = static_cast<const std::uint16_t*>(tables_.colTable);
    for (std::int32_t b = 0; b < 2 * groups; ++b) {
        const std::int32_t g = b / 2;
        const std::int32_t h = b % 2;
        const std::int32_t base = std::min(cols[kBlock * b], lastStart);
        windows[b] = base;
        for (std::int32_t j = 0; j < kBlock; ++j) {
            const std::int32_t column = kBlock * b + j;
            const std::int32_t half = j / 4;
            // Both blocks' shuffles for the same four columns lie side by side, so AVX2 loads them
            // as one 32-byte vector and SSSE3 as two 16-byte ones. Column 29 has b = 3, j = 5, so
            // g = 1, h = 1, half = 1 and at = 64 + 32 + 16 + 4 = 116.
            const std::int32_t at = 64 * g + 32 * half + 16 * h + 4 * (j % 4);
            // A byte offset within the window. The test above keeps both taps within bytes 0 to
            // 15, so no index has the high bit that would zero it.
            const auto left = static_cast<std::uint8_t>((cols[column] - base) * sampleBytes);
            const auto right = static_cast<std::uint8_t>(left + sampleBytes);
            if (sampleBytes == 1) {
                const std::uint8_t bytes[4] = {left, kZeroByte, right, kZeroByte};
                std::copy(bytes, bytes + 4, shuffles + at);
            } else {
                const std::uint8_t bytes[4] = {left, static_cast<std::uint8_t>(left + 1), right,
                                               static_cast<std::uint8_t>(right + 1)};
                std::copy(bytes, bytes + 4, shuffles + at);
            }
            // Half of at, since weights are counted in 16-bit units: column 29 gives 32 + 16 + 8 +
            // 2 = 58.
            const std::int32_t w = 32 * g + 16 * half + 8 * h + 2 * (j % 4);
            weights[w] = pairs[2 * column];
            weights[w + 1] = pairs[2 * column + 1];
        }
    }
    gather_ = {windows, shuffles, weights, groups};
    return true;
}

namespace {

// The planned kernels of one sample type that the SSSE3 level runs.
template <class T>
struct PlannedKernels {
    using Kernel = void(const PrimResizePlan&, const T*, T*, prim::resize::RowRange);
    Kernel* linearSsse3;
    Kernel* linearAvx2;
    // Needs no gather tables. Cubic has no SSSE3 entry because without AVX2 it runs through the
    // level's kernel table.
    Kernel* cubicAvx2;
};

template <class T>
PrimStatus RunPlan(PrimResizePlan& plan, const T* src, T* dst, std::int32_t first,
                   std::int32_t count, PrimSampleType sampleType,
                   const PlannedKernels<T>& planned) {
    if (src == nullptr || dst == nullptr || !plan.Ready()) return PRIM_ERR_NULL_POINTER;
    // Subtracting first, already known not to be negative, avoids the overflow that first + count
    // could have. With 10 rows and first = 8, a count of 3 exceeds 2 and is refused.
    if (plan.Shape().sampleType != sampleType || first < 0 || count < 1 ||
        count > plan.DestinationRows() - first) {
        return PRIM_ERR_SIZE;
    }
    const prim::resize::RowRange rows{first, count};
    // Read once, so the branch and the table index below agree even if the level changes
    // meanwhile.
    const PrimCpuLevel level = prim_cpu_level.load(std::memory_order_relaxed);
    const PrimInterpolation kind = plan.Shape().kind;
    if (level >= PRIM_CPU_SSSE3) {
        const bool avx2 = prim::resize::ResizeAvx2Usable();
        if (kind == PRIM_INTER_LINEAR && plan.Gather().groups > 0) {
            (avx2 ? planned.linearAvx2 : planned.linearSsse3)(plan, src, dst, rows);
            return PRIM_OK;
        }
        if (kind == PRIM_INTER_CUBIC && avx2) {
            planned.cubicAvx2(plan, src, dst, rows);
            return PRIM_OK;
        }
    }
    // Serves the lower levels, linear plans without gather groups and cubic without AVX2, from the
    // same prepared tables.
    prim::resize::RunKernels(*prim::resize::kKernelTables[level], plan.Shape(), plan.Tables(), src,
                             dst, rows);
    return PRIM_OK;
}

// The order must follow the struct's fields: all three share one pointer type, so a swap would
// still compile.
constexpr PlannedKernels<std::uint8_t> kPlanned8u{prim::resize::PlannedLinear8uSsse3,
                                                  prim::resize::PlannedLinear8uAvx2,
                                                  prim::resize::PlannedCubic8uAvx2};
constexpr PlannedKernels<std::uint16_t> kPlanned16u{prim::resize::PlannedLinear16uSsse3,
                                                    prim::resize::PlannedLinear16uAvx2,
                                                    prim::resize::PlannedCubic16uAvx2};

}  // namespace

PrimStatus prim_resize_8u_c1_plan_rows(PrimResizePlan& plan, const std::uint8_t* src,
                                       std::uint8_t* dst, std::int32_t first, std::int32_t count) {
    return RunPlan(plan, src, dst, first, count, PRIM_SAMPLE_8U, kPlanned8u);
}

PrimStatus prim_resize_16u_c1_plan_rows(PrimResizePlan& plan, const std::uint16_t* src,
                                        std::uint16_t* dst, std::int32_t first,
                                        std::int32_t count) {
    return RunPlan(plan, src, dst, first, count, PRIM_SAMPLE_16U, kPlanned16u);
}

// An unready plan passes a count of 0 here, yet the result is PRIM_ERR_NULL_POINTER, because
// RunPlan tests readiness before the row range.
PrimStatus prim_resize_8u_c1_plan(PrimResizePlan& plan, const std::uint8_t* src,
                                  std::uint8_t* dst) {
    return prim_resize_8u_c1_plan_rows(plan, src, dst, 0, plan.DestinationRows());
}

PrimStatus prim_resize_16u_c1_plan(PrimResizePlan& plan, const std::uint16_t* src,
                                   std::uint16_t* dst) {
    return prim_resize_16u_c1_plan_rows(plan, src, dst, 0, plan.DestinationRows());
}
