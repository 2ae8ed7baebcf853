// The entry of the Bayer line doubling.
#include "capture/display/bayer_demosaic.h"
#include "capture/display/bayer_internal.h"
#include "capture/display/image_format.h"

namespace orva::capture {

// A result of 1 means a kind other than 2, decided before the pointers are looked at; 0 also
// covers refused frames, so it does not prove that out was written.
std::uint32_t LineDoubleBayer(std::uint32_t kind, const Orva_Frame* in, Orva_Frame* out) {
    if (kind != 2) return 1;
    if (in == nullptr || out == nullptr || in->pBuffer == nullptr || out->pBuffer == nullptr)
        return 0;
    const bool sixteen = in->format == cvfmtBayer16;
    if (!sixteen && in->format != cvfmtBayer8) return 0;
    const std::uint32_t inSize = CalcImageSize(in->format, in->width, in->height);
    // Doubled in 64 bits, because a height of 0x80000000 would wrap to 0 in 32; too many rows give
    // size 0 and are refused below.
    const std::uint64_t rows = std::uint64_t{in->height} * 2;
    const std::uint32_t outSize =
        rows > 0xFFFFFFFFu ? 0 : CalcImageSize(in->format, in->width, static_cast<std::uint32_t>(rows));
    // A bufferSize of 0 means unstated and skips that check.
    if (inSize == 0 || outSize == 0 || (in->bufferSize != 0 && in->bufferSize < inSize) ||
        (out->bufferSize != 0 && out->bufferSize < outSize))
        return 0;
    out->format = in->format;
    out->width = in->width;
    out->height = static_cast<std::uint32_t>(rows);
    out->bitDepth = in->bitDepth;
    out->bayerPattern = in->bayerPattern;
    out->size = outSize;
    bayer::DoubleBayerRows(*in, *out, sixteen);
    return 0;
}

}  // namespace orva::capture
