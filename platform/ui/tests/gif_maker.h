// Writes small GIF pictures with giflib's encoder, for the decoder's and the
// picture control's tests and for the fuzz corpus.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace orva::ui::test {

struct GifMakerFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // width x height
    int delayCs = 0;                    // hundredths of a second
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    bool interlace = false;
};

inline int WriteToVector(GifFileType* file, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// A picture of `width` x `height` with a four-colour map: 0 black, 1 red,
// 2 green, 3 blue.
inline std::vector<std::uint8_t> MakeGif(int width, int height,
                                         const std::vector<GifMakerFrame>& frames, bool loops) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, WriteToVector, &error);
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, width, height, 2, 0, map);
    if (loops) {
        const GifByteType app[] = "NETSCAPE2.0";
        const GifByteType count[] = {1, 0, 0};
        EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(file, 11, app);
        EGifPutExtensionBlock(file, 3, count);
        EGifPutExtensionTrailer(file);
    }
    for (const GifMakerFrame& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delayCs;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(file, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.width));
        // Interlaced pictures are written in their pass order.
        std::vector<int> rows;
        if (f.interlace) {
            for (int start : {0, 4, 2, 1}) {
                const int step = start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2;
                for (int y = start; y < f.height; y += step) rows.push_back(y);
            }
        } else {
            for (int y = 0; y < f.height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            std::memcpy(line.data(), f.indices.data() + static_cast<std::size_t>(y) * f.width,
                        line.size());
            EGifPutLine(file, line.data(), f.width);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

// A full-screen frame of one colour index.
inline GifMakerFrame SolidFrame(int width, int height, std::uint8_t index, int delayCs) {
    GifMakerFrame f;
    f.width = width;
    f.height = height;
    f.indices.assign(static_cast<std::size_t>(width) * height, index);
    f.delayCs = delayCs;
    return f;
}

// A 2 x 2 frame at (1, 1): index 0 (transparent) at its top left, blue
// (index 3) elsewhere, shown for 50 ms and then disposed as asked.
inline GifMakerFrame PatchFrame(int disposal) {
    GifMakerFrame f;
    f.left = 1;
    f.top = 1;
    f.width = 2;
    f.height = 2;
    f.indices = {0, 3, 3, 3};
    f.transparent = 0;
    f.disposal = disposal;
    f.delayCs = 5;
    return f;
}

}  // namespace orva::ui::test
