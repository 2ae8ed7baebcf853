/*
 * Walks the blocks of a GIF once, from the signature to the trailer, and collects its size, frame
 * delays and loop mark. Reader holds the position and refuses a step that would pass the end of
 * the data. ReadGifFrames acts on the kind of each block; a delay comes in an extension ahead of
 * its image, so it waits in pendingDelay until that image is read. One malformed block rejects the
 * whole picture.
 */
#include "switcher/gif_frames.h"

#include <cstring>

namespace orva::switcher {
namespace {

// Reads the bytes of a GIF with bounds checks on every step.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    // The position never passes the size, so the subtraction cannot wrap, whereas at_ + n could
    // overflow for a large n.
    bool Has(std::size_t n) const { return n <= data_.size() - at_; }
    bool Byte(std::uint8_t& out) {
        if (!Has(1)) return false;
        out = data_[at_++];
        return true;
    }
    bool Le16(std::uint16_t& out) {
        if (!Has(2)) return false;
        // The low byte comes first: 0x40 0x01 gives 0x0140, which is 320.
        out = static_cast<std::uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool Skip(std::size_t n) {
        if (!Has(n)) return false;
        at_ += n;
        return true;
    }
    // The position moves only on a match, so another text can be tried at the same place.
    bool Matches(const char* text) {
        const std::size_t n = std::strlen(text);
        if (!Has(n) || std::memcmp(data_.data() + at_, text, n) != 0) return false;
        at_ += n;
        return true;
    }
    // A run of sub-blocks up to its terminator; the first block is kept.
    bool SubBlocks(std::span<const std::uint8_t>* first = nullptr) {
        bool isFirst = true;
        for (;;) {
            std::uint8_t size = 0;
            if (!Byte(size)) return false;
            if (size == 0) return true;
            if (!Has(size)) return false;
            // This is a view into the data, not a copy. A run that starts with its terminator
            // leaves the caller's span as it was.
            if (isFirst && first != nullptr) *first = data_.subspan(at_, size);
            isFirst = false;
            at_ += size;
        }
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;
constexpr std::uint8_t kApplication = 0xFF;

std::size_t ColourTableBytes(std::uint8_t flags) {
    // Bit 7 says that a table is there, bits 0 to 2 give its size: 0x82 gives 3 * (2 << 2) = 24
    // bytes, eight colours of three bytes.
    return (flags & 0x80) != 0 ? 3u * (2u << (flags & 7)) : 0;
}

}  // namespace

std::optional<GifFrames> ReadGifFrames(std::span<const std::uint8_t> data) {
    Reader r(data);
    GifFrames gif;
    std::uint8_t flags = 0;
    if (!(r.Matches("GIF89a") || r.Matches("GIF87a"))) return std::nullopt;
    // The order follows the layout, and flags must be read before the table size is worked out.
    // The two bytes skipped are the background colour and the aspect ratio.
    if (!r.Le16(gif.width) || !r.Le16(gif.height) || !r.Byte(flags) || !r.Skip(2) ||
        !r.Skip(ColourTableBytes(flags))) {
        return std::nullopt;
    }
    std::uint32_t pendingDelay = 0;
    for (;;) {
        std::uint8_t kind = 0;
        if (!r.Byte(kind)) return std::nullopt;
        // Bytes after the trailer are not looked at, but data that ends without one is rejected
        // above.
        if (kind == kTrailer) break;
        if (kind == kExtension) {
            std::uint8_t label = 0;
            std::span<const std::uint8_t> first;
            if (!r.Byte(label) || !r.SubBlocks(&first)) return std::nullopt;
            if (label == kGraphicControl && first.size() >= 4) {
                // The delay is stored in hundredths of a second after one byte of flags: 0x0A 0x00
                // is 10, so 100 ms.
                pendingDelay = 10u * static_cast<std::uint32_t>(first[1] | (first[2] << 8));
            }
            if (label == kApplication && first.size() == 11 &&
                std::memcmp(first.data(), "NETSCAPE2.0", 11) == 0) {
                gif.loops = true;
            }
        } else if (kind == kImage) {
            std::uint8_t imageFlags = 0;
            // Skips position and size (four 16-bit values), then an optional colour table, the LZW
            // code size byte and the pixel data.
            if (!r.Skip(8) || !r.Byte(imageFlags) || !r.Skip(ColourTableBytes(imageFlags)) ||
                !r.Skip(1) || !r.SubBlocks()) {
                return std::nullopt;
            }
            gif.delaysMillis.push_back(pendingDelay);
            // A delay holds for one image; a following image without its own control block gets 0.
            pendingDelay = 0;
        } else {
            return std::nullopt;
        }
    }
    if (gif.delaysMillis.empty() || gif.width == 0 || gif.height == 0) return std::nullopt;
    return gif;
}

}  // namespace orva::switcher
