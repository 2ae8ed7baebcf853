// Argument checks of the primitives, in the order every level applies them.
// Each returns PRIM_OK when the arguments pass, else the first failing code.
#pragma once

#include <cstdint>

#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_types.h"

namespace prim::ORVA_LEVEL_NS {

inline PrimStatus CheckSize(std::int32_t width, std::int32_t height) {
    return (width <= 0 || height <= 0) ? PRIM_ERR_SIZE : PRIM_OK;
}

// Region set: dst, then size. The step is not validated.
inline PrimStatus CheckSet(const void* dst, std::int32_t width, std::int32_t height) {
    if (dst == nullptr) return PRIM_ERR_NULL_POINTER;
    return CheckSize(width, height);
}

// Region copy and add: both pointers, then size. Steps are not validated.
inline PrimStatus CheckPair(const void* src, const void* dst, std::int32_t width, std::int32_t height) {
    if (src == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    return CheckSize(width, height);
}

// Two-image shift: pointers, steps, size.
inline PrimStatus CheckShift(const void* src, std::int32_t srcStep, const void* dst,
                             std::int32_t dstStep, std::int32_t width, std::int32_t height) {
    if (src == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    if (srcStep <= 0 || dstStep <= 0) return PRIM_ERR_STEP;
    return CheckSize(width, height);
}

// Planar-to-interleaved: plane array, dst, every plane, then size.
template <class T>
inline PrimStatus CheckInterleave(const T* const* planes, int planeCount, const void* dst,
                                  PrimSize roi) {
    if (planes == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    for (int c = 0; c < planeCount; ++c) {
        if (planes[c] == nullptr) return PRIM_ERR_NULL_POINTER;
    }
    return CheckSize(roi.width, roi.height);
}

// One-channel lookup: pointers, size, step, level count.
inline PrimStatus CheckLutC1(const void* srcDst, std::int32_t step, PrimSize roi,
                             const std::int32_t* values, const std::int32_t* levels,
                             std::int32_t nLevels) {
    if (srcDst == nullptr || values == nullptr || levels == nullptr) return PRIM_ERR_NULL_POINTER;
    if (PrimStatus s = CheckSize(roi.width, roi.height); s != PRIM_OK) return s;
    if (step <= 0) return PRIM_ERR_STEP;
    return nLevels < 2 ? PRIM_ERR_LEVEL_COUNT : PRIM_OK;
}

// Multi-channel lookup: image and arrays, then channel by channel, then size
// and step.
inline PrimStatus CheckLutCn(const void* srcDst, std::int32_t step, PrimSize roi,
                             const std::int32_t* const* values, const std::int32_t* const* levels,
                             const std::int32_t* nLevels, int channels) {
    if (srcDst == nullptr || values == nullptr || levels == nullptr || nLevels == nullptr) {
        return PRIM_ERR_NULL_POINTER;
    }
    for (int c = 0; c < channels; ++c) {
        if (values[c] == nullptr || levels[c] == nullptr) return PRIM_ERR_NULL_POINTER;
        if (nLevels[c] < 2) return PRIM_ERR_LEVEL_COUNT;
    }
    if (PrimStatus s = CheckSize(roi.width, roi.height); s != PRIM_OK) return s;
    return step <= 0 ? PRIM_ERR_STEP : PRIM_OK;
}

inline PrimStatus CheckZero(const void* dst, std::int32_t nBytes) {
    if (dst == nullptr) return PRIM_ERR_NULL_POINTER;
    return nBytes <= 0 ? PRIM_ERR_SIZE : PRIM_OK;
}

inline PrimStatus CheckBlockCopy(const void* src, const void* dst, std::int32_t n) {
    if (src == nullptr || dst == nullptr) return PRIM_ERR_NULL_POINTER;
    return n <= 0 ? PRIM_ERR_SIZE : PRIM_OK;
}

}  // namespace prim::ORVA_LEVEL_NS
