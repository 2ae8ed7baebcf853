/*
 * Writes a frame as plain text PGM or PPM, each sample as decimal digits. Write checks the format
 * and the buffer, then feeds the numbers to a TextOut, which gathers them in memory and passes
 * them to the open file in pieces of about 64 KiB. The C library buffers the file as well, so
 * success is certain only once Close has also returned true.
 */
#include <charconv>
#include <cstring>
#include <string>

#include "capture/display/image_format.h"
#include "capture/frames/image_files.h"

namespace orva::capture {

namespace {

// Text of the body collected in memory and written in large pieces.
class TextOut {
public:
    // A number has at most 20 digits and one separator, so the 64 spare bytes hold what runs past
    // the chunk without a reallocation.
    explicit TextOut(std::FILE* file) : file_(file) { buffer_.reserve(kChunk + 64); }

    void Number(std::uint64_t value, char after) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        buffer_.append(digits, end);
        buffer_.push_back(after);
        if (buffer_.size() >= kChunk) Flush();
    }
    void Text(const char* text) { buffer_.append(text); }
    bool Flush() {
        // After one failed write ok_ stays false, and later text is dropped unwritten.
        if (ok_ && !buffer_.empty())
            ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
        buffer_.clear();
        return ok_;
    }
    bool Ok() const { return ok_; }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    std::FILE* file_;
    std::string buffer_;
    bool ok_ = true;
};

}  // namespace

bool CPnmWriter::Open(const char* path) {
    Close();
    file_ = path != nullptr ? std::fopen(path, "w") : nullptr;
    return file_ != nullptr;
}

bool CPnmWriter::Close() {
    if (file_ == nullptr) return false;
    const bool flushed = std::fflush(file_) == 0;
    // Runs even when the flush failed, so the file is released in either case.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

bool CPnmWriter::Write(const Orva_Frame& frame) {
    if (file_ == nullptr) return false;
    const std::uint32_t format = frame.format;
    const bool grey = format == cvfmtMono8 || format == cvfmtMono16;
    if (!grey && format != cvfmtXrgb32 && format != cvfmtRgb48 && format != cvfmtBgrx32)
        return false;
    const std::uint32_t imageBytes = CalcImageSize(format, frame.width, frame.height);
    if (frame.pBuffer == nullptr || imageBytes == 0 ||
        (frame.bufferSize != 0 && frame.bufferSize < imageBytes))
        return false;
    // A depth of 12 gives 4095. Depths from 64 up are handled apart because shifting a 64-bit
    // value that far is undefined.
    const std::uint64_t maxValue =
        frame.bitDepth >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << frame.bitDepth) - 1;

    TextOut out(file_);
    out.Text(grey ? "P2\n" : "P3\n");
    out.Number(frame.width, ' ');
    out.Number(frame.height, '\n');
    out.Number(maxValue, '\n');
    if (!out.Flush()) return false;

    const auto* bytes = static_cast<const std::uint8_t*>(frame.pBuffer);
    const std::uint64_t pixels = std::uint64_t{frame.width} * frame.height;
    for (std::uint64_t p = 0; p < pixels && out.Ok(); ++p) {
        if (grey) {
            std::uint64_t value = bytes[p];
            if (format == cvfmtMono16) {
                std::uint16_t sample;
                // Copied bytewise, so the buffer needs no 16-bit alignment.
                std::memcpy(&sample, bytes + 2 * p, 2);
                value = sample;
            }
            out.Number(value, (p + 1) % 8 == 0 ? '\n' : ' ');
            continue;
        }
        std::uint64_t rgb[3];
        if (format == cvfmtRgb48) {
            for (int c = 0; c < 3; ++c) {
                std::uint16_t sample;
                std::memcpy(&sample, bytes + 6 * p + 2 * c, 2);
                // At a depth of 12, a sample of 4096 is written as 0, so no colour value exceeds
                // the maximum in the header.
                rgb[c] = sample > maxValue ? 0 : sample;
            }
        } else if (format == cvfmtBgrx32) {
            // The bytes lie in memory as blue, green, red, filler.
            rgb[0] = bytes[4 * p + 2], rgb[1] = bytes[4 * p + 1], rgb[2] = bytes[4 * p];
        } else {
            rgb[0] = bytes[4 * p + 1], rgb[1] = bytes[4 * p + 2], rgb[2] = bytes[4 * p + 3];
        }
        out.Number(rgb[0], ' ');
        out.Number(rgb[1], ' ');
        out.Number(rgb[2], (p + 1) % 4 == 0 ? '\n' : ' ');
    }
    out.Text("\n");
    return out.Flush();
}

}  // namespace orva::capture
