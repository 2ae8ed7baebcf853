// A frame record and display parameters as a document's pipeline meets them
// from a camera, a file or a host: a header of settings bytes, then the
// pixels (which may be fewer than the record claims).
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/display/display_pipeline.h"

namespace {

using orva::capture::CDisplayPipeline;
using orva::capture::CFixedFrameSource;
using orva::capture::DisplayParams;


// One byte for each index h[0] to h[13] read below; the pixels start right after them.
constexpr std::size_t kHeaderBytes = 14;

}  // namespace

// Maps the settings bytes onto a frame record and parameters, then runs one fetch and one
// rectangle mapping. Inputs without a full header are skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    const std::uint8_t* h = data;
    std::vector<std::uint8_t> pixels(data + kHeaderBytes, data + size);
    CFixedFrameSource source;
    Orva_Frame& f = source.frame_;
    f.format = h[0] % 14;
    // The remainder plus one gives 1 to 48, so neither side is ever zero.
    f.width = h[1] % 48 + 1;
    f.height = h[2] % 48 + 1;
    f.bitDepth = h[3] % 20;
    f.bayerPattern = h[4];
    f.pBuffer = pixels.empty() ? nullptr : pixels.data();
    // The real byte count, set independently of width and height, so the record can describe more
    // pixels than the buffer holds.
    f.bufferSize = static_cast<std::uint32_t>(pixels.size());
    f.size = f.bufferSize;
    source.header_.ratioFactor = h[5] % 7;
    source.header_.demosaic = h[6] % 6;
    source.header_.scaleX = 1.0;
    source.header_.scaleY = (h[7] & 1) ? 0.5 : 1.0;
    source.header_.redScale = 500u + h[8] * 10u;
    CDisplayPipeline pipeline(&source);
    pipeline.headerMode = h[9] % 4;
    pipeline.SetDisplayDepth8((h[10] & 1) != 0);
    DisplayParams p;
    pipeline.GetParams(&p);
    static constexpr std::uint32_t kPercents[] = {12, 25, 50, 100, 200, 400, 33};
    p.reduce.percent = kPercents[h[11] % 7];
    // Taken from the higher bits of the same byte: h[11] = 9 gives reduce 50 and enlarge 25.
    p.enlarge.percent = kPercents[(h[11] >> 3) % 7];
    p.levels.rotate180 = h[12] & 1;
    p.levels.mirror = (h[12] >> 1) & 1;
    p.levels.separate = (h[12] >> 2) & 1;
    p.levels.channel[1].black = static_cast<std::uint16_t>(h[13] << 8);
    p.levels.channel[1].gamma = static_cast<std::uint16_t>(200 + h[13] * 10);
    // The signed cast lets negative formats through: 0xF8 is -8, which shifts to -1.
    p.demosaic.outputFormat = static_cast<std::int8_t>(h[12]) >> 3;
    p.ratio.factor = h[5] % 7;
    pipeline.SetParams(&p);
    pipeline.Refresh();
    Orva_Frame out{};
    if (pipeline.GetNewestFrame(&out, nullptr)) pipeline.ReleaseFrame();
    // Raw bytes up to 255, so the rectangle may lie outside the frame.
    std::uint32_t x = h[1], y = h[2], w = h[3], hh = h[4];
    pipeline.MapRectToFrame(&x, &y, &w, &hh);
    return 0;
}
