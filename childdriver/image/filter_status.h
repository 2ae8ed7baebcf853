// The 16-bit statuses of filters and pipelines.
#pragma once

#include <cstdint>

namespace CV {

using FilterStatus = std::int16_t;

enum : FilterStatus {
    kFilterWrote = 0,                // the filter wrote its result into the output record
    kFilterNoLayoutForRegion = 3,    // region statistics of a format without a layout
    kPipelineBadArgument = 3,        // a null record or image (the camera status for a bad value)
    kFilterCannotProduce = 5,        // output format not supported, or a primitive failed
    kFilterKeptBack = 6,             // the filter is still collecting; the frame is not ready
    kPipelineNotSetUp = 27,
    kFilterBuffersMissing = 28,      // the filter's work buffers are not allocated
    kFilterFormatHasNoLayout = 29,
    kPipelineNoFilters = 30,
    kFilterPassThrough = 31,         // the filter does not apply to this frame and wrote nothing
    kFilterOutputTooSmall = 32,      // the result does not fit the output buffer; nothing written
};

// Statuses after which the pipeline goes on with the next filter; every other
// status stops the chain and fails the frame.
constexpr bool FilterStatusContinues(FilterStatus status) {
    return status == kFilterWrote || status == kFilterPassThrough || status == kFilterKeptBack;
}

}  // namespace CV
