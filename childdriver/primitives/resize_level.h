// Builds the resize members of one processor level: the named row passes and
// column blends from a pass implementation, the named kernels from the pass
// sets of the level, and the level's entries and core from its kernel table.
// Each level's translation unit expands these with its own suffix.
#pragma once

#include <cstdint>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_levels.h"
#include "childdriver/primitives/resize_core.h"
#include "childdriver/primitives/resize_kernels.h"
#include "childdriver/primitives/resize_members.h"
#include "childdriver/primitives/resize_scalar_passes.h"

namespace prim::resize::ORVA_LEVEL_NS {

// Turns a choice of pass implementations into the linkable functions of one level. The structs fix
// sample counts, precision and destination spacing for the shared row and blend templates. The
// macros wrap their static members in suffixed global functions, group those into pass sets,
// instantiate the linear and cubic kernels on the sets, and list the kernels in a table that the
// core receives. The one-channel entries only forward to that core. Pass sets must be in scope
// before the level kernels are expanded. Linear weights and row buffers share one type: float for
// four-byte samples, 16-bit unsigned for 8u and 16u.
template <class T>
using LinearBuf = std::conditional_t<sizeof(T) == 4, float, std::uint16_t>;

// Linear passes one sample at a time in precision P.
template <class T, class P>
struct ScalarLinear {
    using Buf = LinearBuf<T>;
    // The pair 1, 1 gives the samples worked per pixel and the samples each source pixel holds.
    // Both are fixed here, so this form takes no channel count. The weights and the output are of
    // type Buf, so an 8u row leaves this pass as 16-bit values, ready for Blend.
    static void RowC1(const T* s, std::int32_t n, const std::int32_t* c, const Buf* w, Buf* o) {
        LinearRow<T, P>(s, n, 1, 1, c, w, o);
    }
    // Three samples are worked per pixel, while ch separately gives the width of a source pixel.
    // That lets one pass serve tightly packed three-sample pixels as well as pixels with a further
    // sample that is not worked. The output holds three values per pixel whatever ch is, which is
    // the count BlendC3in4 relies on.
    static void RowC3(const T* s, std::int32_t n, std::int32_t ch, const std::int32_t* c, const Buf* w, Buf* o) {
        LinearRow<T, P>(s, n, 3, ch, c, w, o);
    }
    // Every sample of a four-sample pixel is worked, so both counts are 4 and no ch is needed. A
    // row of n = 10 pixels yields 40 buffer values. The signature equals that of RowC1, which is
    // why resize_members.h can declare both with the same function type.
    static void RowC4(const T* s, std::int32_t n, const std::int32_t* c, const Buf* w, Buf* o) {
        LinearRow<T, P>(s, n, 4, 4, c, w, o);
    }
    // Here m counts values, not pixels: a row of 10 packed three-sample pixels is blended with m =
    // 30. One weight w serves the whole row, since the vertical position is the same for all its
    // values. Both u and l must already hold row-pass output of type Buf.
    static void Blend(T* d, std::int32_t m, Buf w, const Buf* u, const Buf* l) {
        LinearBlend<T, P, false>(d, m, w, u, l);
    }
    // Unlike Blend, this takes a pixel count and forms the value count itself. With n = 5 it
    // blends 15 buffer values, while the destination spans five four-sample pixels, or 20 samples;
    // the true flag selects that spacing. The product is a 32-bit int, so n must not exceed
    // 715827882.
    static void BlendC3in4(T* d, std::int32_t n, Buf w, const Buf* u, const Buf* l) {
        LinearBlend<T, P, true>(d, 3 * n, w, u, l);
    }
};

// Cubic passes of level 0: double precision.
template <class T>
struct ExtendedCubic {
    // The buffer and the fractions t are float for every T, also for 8u and 16u. Double precision
    // therefore holds only inside the pass: each result is narrowed to float when it is stored in
    // o, and the column blend starts from those floats.
    static void RowC1(const T* s, std::int32_t n, const std::int32_t* c, const float* t, float* o) {
        CubicRowExtended<T>(s, n, 1, 1, c, t, o);
    }
    // As in the linear form, 3 is the number of samples worked and ch the width of a source pixel.
    // No body end is passed, in contrast to CubicRowSingle: at this level a row is not split into
    // a body and a tail.
    static void RowC3(const T* s, std::int32_t n, std::int32_t ch, const std::int32_t* c, const float* t, float* o) {
        CubicRowExtended<T>(s, n, 3, ch, c, t, o);
    }
    // Both counts are 4, so the output buffer needs room for 4 * n floats, for example 40 for n =
    // 10. The caller provides that room; nothing here checks it.
    static void RowC4(const T* s, std::int32_t n, const std::int32_t* c, const float* t, float* o) {
        CubicRowExtended<T>(s, n, 4, 4, c, t, o);
    }
    // The four rows are not interchangeable. A cubic weighs each row by its place around the
    // sampled position, so they must be passed in order from r0 to r3, with the single fraction t
    // valid for the whole row.
    static void Blend(T* d, std::int32_t m, float t, const float* r0, const float* r1, const float* r2,
                      const float* r3) {
        // The false flag means a destination without gaps, so m is the number of values in the row
        // with the samples of all its pixels counted.
        CubicBlendExtended<T, false>(d, m, t, r0, r1, r2, r3);
    }
    // Takes n in pixels, where Blend takes values, because the source rows hold three values per
    // pixel and the destination has room for four. A caller that passed 3 * n here would have the
    // count multiplied twice.
    static void BlendC3in4(T* d, std::int32_t n, float t, const float* r0, const float* r1,
                           const float* r2, const float* r3) {
        // For n = 5 the rows r0 to r3 are each read as 15 values, and the true flag spreads them
        // over five four-sample destination pixels.
        CubicBlendExtended<T, true>(d, 3 * n, t, r0, r1, r2, r3);
    }
};

// Cubic passes of levels 1 to 4 in single precision: four-wide bodies and a
// scalar tail. kPixelTail: the three- and four-sample row passes also end in
// a tail (level 1); otherwise they compute every pixel as a body does.
template <class T, bool kPixelTail>
struct SingleCubic {
    // One-sample rows are split at BodyEnd(n) whatever kPixelTail says, because four pixels fill
    // one four-wide step and a remainder is possible. With n = 10, two steps cover eight pixels
    // and the last two go to the scalar tail.
    static void RowC1(const T* s, std::int32_t n, const std::int32_t* c, const float* t, float* o) {
        CubicRowSingle<T>(s, n, 1, 1, c, t, o, BodyEnd(n));
    }
    // The last argument is the pixel at which the tail starts. Passing n puts that start at the
    // end of the row, so the tail has nothing to do and even the last pixel takes the body's path.
    // Only kPixelTail = true leaves a remainder to the tail.
    static void RowC3(const T* s, std::int32_t n, std::int32_t ch, const std::int32_t* c, const float* t, float* o) {
        CubicRowSingle<T>(s, n, 3, ch, c, t, o, kPixelTail ? BodyEnd(n) : n);
    }
    // The split is counted in pixels, not samples, so it is BodyEnd(n) and not BodyEnd(4 * n).
    // With kPixelTail and n = 6, pixels 4 and 5 fall to the tail although each of them has four
    // samples of its own.
    static void RowC4(const T* s, std::int32_t n, const std::int32_t* c, const float* t, float* o) {
        CubicRowSingle<T>(s, n, 4, 4, c, t, o, kPixelTail ? BodyEnd(n) : n);
    }
    // The setting of kPixelTail has no effect on the blends: it concerns pixels in the row passes,
    // while a blend works on a plain run of values and is split by their number alone.
    static void Blend(T* d, std::int32_t m, float t, const float* r0, const float* r1, const float* r2,
                      const float* r3) {
        // The 0 and m bound the run of values, and BodyEnd(m) says where the four-wide part stops.
        // For m = 30, values 0 to 27 are blended four at a time and the last two one by one.
        CubicBlendSingle<T, false>(d, 0, m, t, r0, r1, r2, r3, BodyEnd(m));
    }
    // The 32f form is scalar throughout; 8u and 16u run a body over the 3n values.
    static void BlendC3in4(T* d, std::int32_t n, float t, const float* r0, const float* r1,
                           const float* r2, const float* r3) {
        // For float a body end of 0 leaves the whole run to the scalar tail. For 8u and 16u the
        // split is taken over values, so it may fall inside a pixel: n = 2 gives 6 values, of
        // which the first four make one body step that ends after the first sample of the second
        // pixel.
        CubicBlendSingle<T, true>(d, 0, 3 * n, t, r0, r1, r2, r3, kIsFloat<T> ? 0 : BodyEnd(3 * n));
    }
};

// A one-channel image of one sample type goes to the level's general core.
// Area averaging (kind 8 with both factors at most 1.0) is not part of this
// library yet: like every kind the general core does not serve, it is refused
// there with PRIM_ERR_INTERPOLATION after the other checks.
template <class T>
PrimStatus RouteOneChannel(PrimResizeCoreFn* core, const T* src, PrimSize srcSize,
                           std::int32_t srcStep, PrimRect roi, T* dst, std::int32_t dstStep,
                           PrimSize dstSize, double xFactor, double yFactor,
                           PrimSampleType sampleType, PrimInterpolation kind) {
    // The core takes untyped pointers, so sampleType alone tells it how to read them and must
    // agree with T; the compiler cannot check this. The size and region structs are flattened into
    // separate numbers. The fixed arguments are the two 0.0 values for cx and cy, then 1 channel,
    // layout 1 and planar 0. Nothing is validated here, and the core's status is returned
    // unchanged.
    return core(src, srcSize.width, srcSize.height, srcStep, roi.x, roi.y, roi.width, roi.height,
                dst, dstStep, dstSize.width, dstSize.height, xFactor, yFactor, 0.0, 0.0, 1, 1,
                sampleType, 0, kind);
}

}  // namespace prim::resize::ORVA_LEVEL_NS

// Expands to five global functions, such as prim_resize_linear_row_8u_c1_generic for type 8u and
// suffix _generic. Their parameters must match the declarations in resize_members.h; a differing
// list would define an overload and leave the declared function undefined. They are not inline, so
// each type and suffix pair may be expanded in one translation unit only. Impl has to be an alias
// or a plain name, since a comma in a template argument list would split the macro argument. It is
// reached only through static calls, so a derived struct can replace single passes by hiding them.
#define PRIM_RESIZE_DEFINE_LINEAR_PASSES(type, T, suffix, Impl)             \
    void prim_resize_linear_row_##type##_c1##suffix(                        \
        const T* s, std::int32_t n, const std::int32_t* c,                  \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* w,                 \
        prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* o) {                     \
        Impl::RowC1(s, n, c, w, o);                                         \
    }                                                                       \
    void prim_resize_linear_row_##type##_c3##suffix(                        \
        const T* s, std::int32_t n, std::int32_t ch, const std::int32_t* c, \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* w,                 \
        prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* o) {                     \
        Impl::RowC3(s, n, ch, c, w, o);                                     \
    }                                                                       \
    void prim_resize_linear_row_##type##_c4##suffix(                        \
        const T* s, std::int32_t n, const std::int32_t* c,                  \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* w,                 \
        prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* o) {                     \
        Impl::RowC4(s, n, c, w, o);                                         \
    }                                                                       \
    void prim_resize_linear_blend_##type##suffix(                           \
        T* d, std::int32_t m, prim::resize::ORVA_LEVEL_NS::LinearBuf<T> w,  \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* u,                 \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* l) {               \
        Impl::Blend(d, m, w, u, l);                                         \
    }                                                                       \
    void prim_resize_linear_blend_##type##_c3in4##suffix(                   \
        T* d, std::int32_t n, prim::resize::ORVA_LEVEL_NS::LinearBuf<T> w,  \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* u,                 \
        const prim::resize::ORVA_LEVEL_NS::LinearBuf<T>* l) {               \
        Impl::BlendC3in4(d, n, w, u, l);                                    \
    }

// The cubic counterpart, with float buffers and fractions for every T, so LinearBuf plays no part.
// Impl must offer the same five static names, which lets ExtendedCubic and SingleCubic stand in
// for each other. The c3 row and the c3in4 blend are generated as separate functions because a
// pass set lists them in separate slots: a three-sample row can thus be finished by either blend.
#define PRIM_RESIZE_DEFINE_CUBIC_PASSES(type, T, suffix, Impl)                                    \
    void prim_resize_cubic_row_##type##_c1##suffix(const T* s, std::int32_t n,                   \
                                                   const std::int32_t* c, const float* t,        \
                                                   float* o) {                                   \
        Impl::RowC1(s, n, c, t, o);                                                              \
    }                                                                                            \
    void prim_resize_cubic_row_##type##_c3##suffix(const T* s, std::int32_t n, std::int32_t ch,  \
                                                   const std::int32_t* c, const float* t,        \
                                                   float* o) {                                   \
        Impl::RowC3(s, n, ch, c, t, o);                                                          \
    }                                                                                            \
    void prim_resize_cubic_row_##type##_c4##suffix(const T* s, std::int32_t n,                   \
                                                   const std::int32_t* c, const float* t,        \
                                                   float* o) {                                   \
        Impl::RowC4(s, n, c, t, o);                                                              \
    }                                                                                            \
    void prim_resize_cubic_blend_##type##suffix(T* d, std::int32_t m, float t, const float* r0,  \
                                                const float* r1, const float* r2,                \
                                                const float* r3) {                               \
        Impl::Blend(d, m, t, r0, r1, r2, r3);                                                    \
    }                                                                                            \
    void prim_resize_cubic_blend_##type##_c3in4##suffix(T* d, std::int32_t n, float t,           \
                                                        const float* r0, const float* r1,        \
                                                        const float* r2, const float* r3) {      \
        Impl::BlendC3in4(d, n, t, r0, r1, r2, r3);                                               \
    }

// A pass set of the members named with `suffix` (layout c3 and c4 overridable).
#define PRIM_RESIZE_PASS_SET(kind, type, suffix) \
    {prim_resize_##kind##_row_##type##_c1##suffix, prim_resize_##kind##_row_##type##_c3##suffix, \
     prim_resize_##kind##_row_##type##_c4##suffix, prim_resize_##kind##_blend_##type##suffix,     \
     prim_resize_##kind##_blend_##type##_c3in4##suffix}

// The six pass sets kLinear8u ... kCubic32f of a level whose integer linear
// passes carry `intSuffix` and whose other passes carry `suffix`.
#define PRIM_RESIZE_DEFINE_PASS_SETS(intSuffix, suffix)                                         \
    namespace {                                                                                \
    constexpr PrimLinearPasses<std::uint8_t> kLinear8u = PRIM_RESIZE_PASS_SET(linear, 8u, intSuffix);    \
    constexpr PrimLinearPasses<std::uint16_t> kLinear16u = PRIM_RESIZE_PASS_SET(linear, 16u, intSuffix); \
    constexpr PrimLinearPasses<float> kLinear32f = PRIM_RESIZE_PASS_SET(linear, 32f, suffix);            \
    constexpr PrimCubicPasses<std::uint8_t> kCubic8u = PRIM_RESIZE_PASS_SET(cubic, 8u, suffix);          \
    constexpr PrimCubicPasses<std::uint16_t> kCubic16u = PRIM_RESIZE_PASS_SET(cubic, 16u, suffix);       \
    constexpr PrimCubicPasses<float> kCubic32f = PRIM_RESIZE_PASS_SET(cubic, 32f, suffix);               \
    }

// Wraps one instantiation in an untyped signature, so that kernels of all sample types fit the
// same function type and table. The samples argument is fixed at compile time, while ch is still
// passed at run time. The kernel receives the destination step ds but no source step, so the
// source rows have to be located through the table r.
#define PRIM_RESIZE_NN_KERNEL(name, T, samples)                                           \
    void name(const void* s, void* d, std::int32_t ds, std::int32_t w, std::int32_t h,    \
              const std::int32_t* r, const std::int32_t* c, std::int32_t ch) {            \
        prim::resize::ORVA_LEVEL_NS::NearestKernel<T, samples>(s, d, ds, w, h, r, c, ch); \
    }

// The three-sample and one-sample kernels are generated together because the kernel table takes
// both from one suffix, nnSuffix. Expanding this for a type and suffix that another translation
// unit already defines would give duplicate symbols at link time.
#define PRIM_RESIZE_DEFINE_NN_KERNELS(type, T, suffix)               \
    PRIM_RESIZE_NN_KERNEL(prim_resize_nn_##type##_c3##suffix, T, 3) \
    PRIM_RESIZE_NN_KERNEL(prim_resize_nn_##type##_c1##suffix, T, 1)
// The same with the word-gathering one-sample kernels of the vector levels.
#define PRIM_RESIZE_DEFINE_VECTOR_NN_KERNELS(type, T, suffix)                                      \
    PRIM_RESIZE_NN_KERNEL(prim_resize_nn_##type##_c3##suffix, T, 3)                                \
    void prim_resize_nn_##type##_c1##suffix(const void* s, void* d, std::int32_t ds,               \
                                            std::int32_t w, std::int32_t h, const std::int32_t* r, \
                                            const std::int32_t* c, std::int32_t ch) {              \
        prim::resize::ORVA_LEVEL_NS::NearestKernelC1Words<T>(s, d, ds, w, h, r, c, ch);            \
    }
// Kept apart from the c3 and c1 kernels because the table names the four-sample ones by their own
// suffix. Level 3, for example, defines c3 and c1 kernels itself but fills its c4 slots with the
// _sse2 functions, so it does not expand this macro.
#define PRIM_RESIZE_DEFINE_NN_C4_KERNELS(suffix)                                \
    PRIM_RESIZE_NN_KERNEL(prim_resize_nn_8u_c4##suffix, std::uint8_t, 4)       \
    PRIM_RESIZE_NN_KERNEL(prim_resize_nn_16u_c4##suffix, std::uint16_t, 4)     \
    PRIM_RESIZE_NN_KERNEL(prim_resize_nn_32f_c4##suffix, float, 4)

// The linear and cubic kernels of one sample type; the c1 kernels ignore the
// channel count and layout they are given.
#define PRIM_RESIZE_DEFINE_KERNELS(type, T, suffix, linearPasses, cubicPasses)                     \
    void prim_resize_linear_##type##_cn##suffix(                                                   \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const void* rw, const void* cw, void* b1,    \
        void* b2, std::int32_t ch, PrimLayout lay) {                                               \
        prim::resize::ORVA_LEVEL_NS::LinearKernel<T, linearPasses>(s, d, ss, ds, w, h, r, c, rw,   \
                                                                   cw, b1, b2, ch, lay);           \
    }                                                                                              \
    void prim_resize_linear_##type##_c1##suffix(                                                   \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const void* rw, const void* cw, void* b1,    \
        void* b2, std::int32_t, PrimLayout) {                                                      \
        prim::resize::ORVA_LEVEL_NS::LinearKernel<T, linearPasses>(s, d, ss, ds, w, h, r, c, rw,   \
                                                                   cw, b1, b2, 1, 1);              \
    }                                                                                              \
    void prim_resize_cubic_##type##_cn##suffix(                                                    \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rt, const float* ct, float* b1, \
        float* b2, float* b3, float* b4, std::int32_t ch, PrimLayout lay) {                        \
        prim::resize::ORVA_LEVEL_NS::CubicKernel<T, cubicPasses>(s, d, ss, ds, w, h, r, c, rt, ct, \
                                                                 b1, b2, b3, b4, ch, lay);         \
    }                                                                                              \
    void prim_resize_cubic_##type##_c1##suffix(                                                    \
        const void* s, void* d, std::int32_t ss, std::int32_t ds, std::int32_t w, std::int32_t h,  \
        const std::int32_t* r, const std::int32_t* c, const float* rt, const float* ct, float* b1, \
        float* b2, float* b3, float* b4, std::int32_t, PrimLayout) {                               \
        prim::resize::ORVA_LEVEL_NS::CubicKernel<T, cubicPasses>(s, d, ss, ds, w, h, r, c, rt, ct, \
                                                                 b1, b2, b3, b4, 1, 1);            \
    }

// Pass sets named kLinear8u ... kCubic32f must be in scope.
#define PRIM_RESIZE_DEFINE_LEVEL_KERNELS(suffix)                          \
    PRIM_RESIZE_DEFINE_KERNELS(8u, std::uint8_t, suffix, kLinear8u, kCubic8u)    \
    PRIM_RESIZE_DEFINE_KERNELS(16u, std::uint16_t, suffix, kLinear16u, kCubic16u) \
    PRIM_RESIZE_DEFINE_KERNELS(32f, float, suffix, kLinear32f, kCubic32f)

// The kernel table of a level: nearest members by their suffixes, the
// level's own linear and cubic kernels; the six-tap slots stay empty.
#define PRIM_RESIZE_KERNEL_TABLE(suffix, nnSuffix, nnC4Suffix)                                     \
    {{prim_resize_nn_8u_c3##nnSuffix, prim_resize_nn_16u_c3##nnSuffix,                            \
      prim_resize_nn_32f_c3##nnSuffix, prim_resize_nn_8u_c1##nnSuffix,                            \
      prim_resize_nn_16u_c1##nnSuffix, prim_resize_nn_32f_c1##nnSuffix,                           \
      prim_resize_nn_8u_c4##nnC4Suffix, prim_resize_nn_16u_c4##nnC4Suffix,                        \
      prim_resize_nn_32f_c4##nnC4Suffix},                                                         \
     {prim_resize_linear_8u_cn##suffix, prim_resize_linear_16u_cn##suffix,                        \
      prim_resize_linear_32f_cn##suffix, prim_resize_linear_8u_c1##suffix,                        \
      prim_resize_linear_16u_c1##suffix, prim_resize_linear_32f_c1##suffix},                      \
     {prim_resize_cubic_8u_cn##suffix, prim_resize_cubic_16u_cn##suffix,                          \
      prim_resize_cubic_32f_cn##suffix, prim_resize_cubic_8u_c1##suffix,                          \
      prim_resize_cubic_16u_c1##suffix, prim_resize_cubic_32f_c1##suffix},                        \
     {}}

// The level's core over its kernel table, and the two one-channel entries.
#define PRIM_RESIZE_DEFINE_ENTRIES(suffix)                                                        \
    PrimStatus prim_resize_core##suffix(                                                          \
        const void* src, std::int32_t sw, std::int32_t sh, std::int32_t ss, std::int32_t rx,      \
        std::int32_t ry, std::int32_t rw, std::int32_t rh, void* dst, std::int32_t ds,            \
        std::int32_t dw, std::int32_t dh, double fx, double fy, double cx, double cy,             \
        std::int32_t ch, PrimLayout lay, PrimSampleType type, std::int32_t planar,                \
        PrimInterpolation kind) {                                                                 \
        return prim::resize::ResizeCore(prim_resize_kernels##suffix, src, sw, sh, ss, rx, ry, rw, \
                                        rh, dst, ds, dw, dh, fx, fy, cx, cy, ch, lay, type,       \
                                        planar, kind);                                            \
    }                                                                                             \
    PrimStatus prim_resize_8u_c1##suffix(const std::uint8_t* src, PrimSize srcSize,               \
                                         std::int32_t srcStep, PrimRect roi, std::uint8_t* dst,   \
                                         std::int32_t dstStep, PrimSize dstSize, double fx,       \
                                         double fy, PrimInterpolation kind) {                     \
        return prim::resize::ORVA_LEVEL_NS::RouteOneChannel(                                      \
            prim_resize_core##suffix, src, srcSize, srcStep, roi, dst, dstStep, dstSize, fx, fy,  \
            PRIM_SAMPLE_8U, kind);                                                                \
    }                                                                                             \
    PrimStatus prim_resize_16u_c1##suffix(const std::uint16_t* src, PrimSize srcSize,             \
                                          std::int32_t srcStep, PrimRect roi, std::uint16_t* dst, \
                                          std::int32_t dstStep, PrimSize dstSize, double fx,      \
                                          double fy, PrimInterpolation kind) {                    \
        return prim::resize::ORVA_LEVEL_NS::RouteOneChannel(                                      \
            prim_resize_core##suffix, src, srcSize, srcStep, roi, dst, dstStep, dstSize, fx, fy,  \
            PRIM_SAMPLE_16U, kind);                                                               \
    }
