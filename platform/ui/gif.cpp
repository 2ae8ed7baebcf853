/*
 * Decodes a GIF held in memory into full-screen frames. DecodeGif opens giflib on the bytes
 * through ReadMemory, then walks the records in file order: ReadExtension collects timing,
 * transparency and disposal into a Control, and ReadImage draws the next image onto a canvas that
 * carries over from frame to frame. The order matters, because a Control describes just the image
 * after it and each drawing builds on what the earlier disposals left. Any decoding error gives up
 * the whole picture, including frames already finished.
 */
#include "platform/ui/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace orva::ui {
namespace {

struct MemoryInput {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

// Copies at most the bytes that remain, so `at` never passes the end of the data and the
// subtraction cannot wrap. At the end it returns 0, a short read that giflib reports as an error.
int ReadMemory(GifFileType* file, GifByteType* out, int size) {
    auto* in = static_cast<MemoryInput*>(file->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size), in->data.size() - in->at);
    if (n != 0) std::memcpy(out, in->data.data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

struct CloseGif {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

// What the next image takes from the graphic control extension before it.
struct Control {
    std::uint32_t delayMillis = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
};

// The rows of an interlaced image in the order they are stored.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Four passes with start and step taken pairwise. For height 10 the order is 0, 8, then 4,
    // then 2, 6, then 1, 3, 5, 7, 9; passes that start beyond a small height add nothing.
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    }
    return rows;
}

bool ReadExtension(GifFileType* file, GifImage& image, Control& control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(file, &code, &block) == GIF_ERROR) return false;
    bool first = true;
    // giflib hands out sub-blocks with their length in byte 0 and the payload from byte 1, and a
    // null block at the terminator. Unknown extensions are still read to that end, or the next
    // record would start in the middle of one.
    while (block != nullptr) {
        const std::size_t size = block[0];
        if (first && code == GRAPHICS_EXT_FUNC_CODE && size >= 4) {
            // Disposal sits in bits 2 to 4 of the flags and transparency in bit 0. The delay is
            // little-endian hundredths of a second: bytes 10, 0 give 100 ms.
            control.disposal = (block[1] >> 2) & 7;
            control.delayMillis = 10u * static_cast<std::uint32_t>(block[2] | (block[3] << 8));
            control.transparent = (block[1] & 1) != 0 ? block[4] : NO_TRANSPARENT_COLOR;
        }
        if (first && code == APPLICATION_EXT_FUNC_CODE && size == 11 &&
            std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0) {
            image.loops = true;
        }
        first = false;
        if (DGifGetExtensionNext(file, &block) == GIF_ERROR) return false;
    }
    return true;
}

bool ReadImage(GifFileType* file, GifImage& image, std::vector<std::uint32_t>& canvas,
               const Control& control) {
    if (DGifGetImageDesc(file) == GIF_ERROR) return false;
    const GifImageDesc& desc = file->Image;
    // An image's own colour map wins over the screen's; with neither, the indexes have no meaning
    // and the picture is refused.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
    if (map == nullptr || desc.Width <= 0 || desc.Height <= 0) return false;
    // A frame larger than any screen the limits allow is refused before decoding.
    if (static_cast<std::size_t>(desc.Width) * static_cast<std::size_t>(desc.Height) >
        kGifMaxScreenPixels) {
        return false;
    }
    // Each stored frame costs a full screen, however small its image is. On a 4096 x 4096 screen
    // four frames reach the total limit exactly and a fifth is refused.
    const std::size_t framePixels = static_cast<std::size_t>(image.width) * image.height;
    if ((image.frames.size() + 1) * framePixels > kGifMaxTotalPixels) return false;

    // Saved before drawing, since the loop below overwrites the canvas; the copy is made just for
    // the disposal that needs it.
    const std::vector<std::uint32_t> before =
        control.disposal == DISPOSE_PREVIOUS ? canvas : std::vector<std::uint32_t>();
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (int y : RowOrder(desc.Height, desc.Interlace)) {
        // The row is read before the test for being on screen: giflib delivers rows in sequence,
        // so skipping a read would shift all later rows.
        if (DGifGetLine(file, line.data(), desc.Width) == GIF_ERROR) return false;
        const int sy = desc.Top + y;
        if (sy < 0 || sy >= image.height) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int sx = desc.Left + x;
            const int index = line[static_cast<std::size_t>(x)];
            if (sx >= image.width || index == control.transparent) continue;
            std::uint32_t pixel = 0xFF000000u;  // an index outside the map shows black
            if (index < map->ColorCount) {
                const GifColorType& c = map->Colors[index];
                pixel |= (static_cast<std::uint32_t>(c.Red) << 16) |
                         (static_cast<std::uint32_t>(c.Green) << 8) | c.Blue;
            }
            canvas[static_cast<std::size_t>(sy) * image.width + sx] = pixel;
        }
    }
    // The frame is stored before disposal is applied, because disposal changes what follows and
    // not what is shown now.
    image.frames.push_back(GifFrame{control.delayMillis, canvas});

    // What the next frame starts from.
    if (control.disposal == DISPOSE_BACKGROUND) {
        for (int y = std::max(0, desc.Top); y < std::min(image.height, desc.Top + desc.Height);
             ++y) {
            for (int x = std::max(0, desc.Left); x < std::min(image.width, desc.Left + desc.Width);
                 ++x) {
                // Clears the image's rectangle, clipped to the screen, to transparent instead of
                // the file's background colour.
                canvas[static_cast<std::size_t>(y) * image.width + x] = 0;
            }
        }
    } else if (control.disposal == DISPOSE_PREVIOUS) {
        canvas = before;
    }
    return true;
}

}  // namespace

std::optional<GifImage> DecodeGif(std::span<const std::uint8_t> data) {
    MemoryInput input{data};
    int error = 0;
    std::unique_ptr<GifFileType, CloseGif> file(DGifOpen(&input, ReadMemory, &error));
    if (!file) return std::nullopt;
    GifImage image;
    image.width = file->SWidth;
    image.height = file->SHeight;
    const std::size_t screen = static_cast<std::size_t>(image.width) * image.height;
    if (image.width <= 0 || image.height <= 0 || screen > kGifMaxScreenPixels) return std::nullopt;
    std::vector<std::uint32_t> canvas(screen, 0);
    Control control;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(file.get(), image, control)) return std::nullopt;
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (!ReadImage(file.get(), image, canvas, control)) return std::nullopt;
            // Back to no delay, no transparent index and no disposal, so an image without its own
            // extension doesn't inherit the previous one's.
            control = Control{};
        } else {
            return std::nullopt;
        }
    }
    if (image.frames.empty()) return std::nullopt;
    return image;
}

}  // namespace orva::ui
