// The memory of image buffers: a header, an image map shared by every
// exposure, and per exposure a record with its time stamp and one pixel
// block per image. Pixel blocks come from heap 1, everything else from heap 0.
// A build that fails part way releases what it built, exactly once, and
// keeps the failing step's code.
#include <cstring>
#include <vector>

#include "emlib/buf/buf_internal.h"
#include "emlib/core/core_internal.h"
#include "emlib/ddi/ddi.h"

namespace orva::emlib::buf {
namespace {

// A block is released with the number of the heap it was taken from, so the number at each pv_free
// has to match the one at its pv_malloc.
constexpr i16 kTreeHeap = 0;
constexpr i16 kPixelHeap = 1;

rs_bool Fail(u16 code) {
    pv_set_error_code(static_cast<i16>(code));
    return 0;
}

// A zero-filled block of heap 0, or null with the allocator's code.
template <typename T>
T* Zeroed(std::size_t count) {
    // The size is worked out at full width and tested before the cast to u32, which would
    // otherwise shorten a large request to a small block.
    const std::size_t bytes = sizeof(T) * count;
    if (bytes > 0xFFFFFFFFu) {
        pv_set_error_code(C31_MEMALLOC_FAILED);
        return nullptr;
    }
    void* block = pv_malloc(static_cast<u32>(bytes), kTreeHeap);
    // Cleanup relies on these zeros: pointers in a record or exposure array are null until
    // something is built there.
    if (block != nullptr) std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// Keeps the library's error code across a release.
class KeepError {
public:
    // The release functions end by setting their own result as the error code, which is 0 when all
    // went well. Without this guard a failed build would report no error. The code is read here
    // and put back when the object goes out of scope, so it has to be a named local declared
    // before the release.
    KeepError() : code_(orva::emlib::core::ErrorCode()) {}
    ~KeepError() { pv_set_error_code(code_); }
    KeepError(const KeepError&) = delete;
    KeepError& operator=(const KeepError&) = delete;

private:
    i16 code_;
};

// Releases an exposure array of count entries and the array itself.
void ReleaseExposures(ImageBuffer* buffer, ExposureRecord** exposures, i16 count, u16* first) {
    // The array is still null when pv_buf_alloc fails before reaching its exposures.
    if (exposures == nullptr) return;
    for (i16 i = 0; i < count; ++i) {
        if (exposures[i] == nullptr) continue;
        // Only the first failure is remembered, and the loop goes on so that one bad block doesn't
        // keep the others from being released.
        if (pv_buf_free_exp(buffer, exposures[i]) == 0 && *first == 0)
            *first = static_cast<u16>(orva::emlib::core::ErrorCode());
        exposures[i] = nullptr;
    }
    pv_free(exposures, kTreeHeap);
}

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first.
u16 Crc16(const u8* bytes, std::size_t length) {
    // For the single byte 0x01 the register starts as 0x0100 and reaches 0x8000 after seven
    // shifts; the eighth shifts the top bit out and leaves 0x1021. Zero bytes leave a register of
    // 0 unchanged, so input made only of zeros gives 0.
    u16 crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<u16>(crc ^ (u16{bytes[i]} << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<u16>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Tests all six fields, the offsets included. Offsets may be zero, whereas pv_buf_alloc refuses
// zero for sizes and binning.
bool MapEntryTooLarge(const ImageMapEntry& e) {
    return e.rows > kMaxMapValue || e.columns > kMaxMapValue || e.pbin > kMaxMapValue ||
           e.sbin > kMaxMapValue || e.s1 > kMaxMapValue || e.p1 > kMaxMapValue;
}

}  // namespace
}  // namespace orva::emlib::buf

using namespace orva::emlib::buf;

rs_bool pv_init_img_buf_c29() { return 1; }
rs_bool pv_uninit_img_buf_c29() { return 1; }

// The one place that works out the bytes of an image; allocating, copying and the size report all
// go through it, so they agree on sizes and on which images are refused. On failure the output is
// not written.
rs_bool pv_buf_get_size_img(i16 bit_depth, u16 rows, u16 columns, u32* size) {
    if (size == nullptr) return Fail(C0_NULL_POINTER);
    const u32 bpp = BytesPerPixel(bit_depth);
    if (bpp == 0) return Fail(C29_BAD_BIT_DEPTH);
    // Widening the first factor makes the whole product 64-bit. At two bytes a pixel, 65535 x
    // 65535 comes to 8589672450 bytes, which would wrap in 32 bits and pass the limit below.
    const std::uint64_t bytes = std::uint64_t{rows} * columns * bpp;
    if (bytes == 0) return Fail(C29_ZERO_SIZE);
    // A block larger than the allocator's 32-bit sizes cannot be made.
    if (bytes > 0xFFFFFFFFu) return Fail(C29_MAP_VALUE_TOO_LARGE);
    *size = static_cast<u32>(bytes);
    return 1;
}

// When the allocator fails, its own error code stands and the output is null. Unlike Zeroed, this
// step does not clear the block.
rs_bool pv_buf_alloc_img(void** pixels, i16 bit_depth, u16 rows, u16 columns) {
    if (pixels == nullptr) return Fail(C0_NULL_POINTER);
    u32 size = 0;
    if (pv_buf_get_size_img(bit_depth, rows, columns, &size) == 0) return 0;
    *pixels = pv_malloc(size, kPixelHeap);
    return *pixels != nullptr ? 1 : 0;
}

// Rows, columns and depth are taken on trust: both blocks must be at least that large.
// pv_buf_copy_exp compares the two maps before it calls this.
rs_bool pv_buf_copy_img(void* dst, const void* src, i16 bit_depth, u16 rows, u16 columns) {
    if (dst == nullptr || src == nullptr) return Fail(C0_NULL_POINTER);
    u32 size = 0;
    if (pv_buf_get_size_img(bit_depth, rows, columns, &size) == 0) return 0;
    // Source and destination are the same block when an exposure is copied onto itself, which
    // memmove allows and memcpy does not.
    std::memmove(dst, src, size);
    return 1;
}

rs_bool pv_buf_free_img(ImageSlot* slot) {
    if (slot == nullptr) return Fail(C0_NULL_POINTER);
    const i16 ok = pv_free(slot->pixels, kPixelHeap);
    // Cleared whether or not the release succeeded, so the slot never keeps a pointer that has
    // been handed back.
    slot->pixels = nullptr;
    return ok;
}

// Builds a complete record or none. The caller's pointer stays null until the last image is in
// place, so when a build fails here the record is released here, and the release of the whole
// buffer finds a null entry and skips it.
rs_bool pv_buf_alloc_exp(ImageBuffer* buffer, ExposureRecord** exposure) {
    if (buffer == nullptr || exposure == nullptr || buffer->map == nullptr)
        return Fail(C0_NULL_POINTER);
    if (buffer->imgTotal < 1) return Fail(C29_NO_IMAGES);
    *exposure = nullptr;
    auto* record = Zeroed<ExposureRecord>(1);
    if (record == nullptr) return 0;
    record->slots = Zeroed<ImageSlot>(static_cast<std::size_t>(buffer->imgTotal));
    if (record->slots == nullptr) {
        // The record goes back while the failed allocation's code is kept.
        const KeepError keep;
        pv_free(record, kTreeHeap);
        return 0;
    }
    for (i16 i = 0; i < buffer->imgTotal; ++i) {
        record->slots[i].flags = 0;
        const ImageMapEntry& image = buffer->map[i];
        if (pv_buf_alloc_img(&record->slots[i].pixels, buffer->bitDepth, image.rows,
                             image.columns) == 0) {
            pv_exp_clean_and_free(buffer, record);
            return 0;
        }
    }
    *exposure = record;
    return 1;
}

// Returns the pixel blocks first, then the slot array that points to them, then the record. It
// counts slots by the buffer's imgTotal, which therefore must not change while records exist. The
// caller's own pointer is left dangling and has to be cleared there, as ReleaseExposures and
// pv_buf_realloc do.
rs_bool pv_buf_free_exp(ImageBuffer* buffer, ExposureRecord* exposure) {
    if (buffer == nullptr || exposure == nullptr) return Fail(C0_NULL_POINTER);
    u16 first = 0;
    if (exposure->slots != nullptr) {
        for (i16 i = 0; i < buffer->imgTotal; ++i)
            if (pv_buf_free_img(&exposure->slots[i]) == 0 && first == 0)
                first = static_cast<u16>(orva::emlib::core::ErrorCode());
        pv_free(exposure->slots, kTreeHeap);
    }
    pv_free(exposure, kTreeHeap);
    // Puts back the first pixel failure, since later releases may have changed the code. With no
    // failure this sets 0 and wipes any earlier error, which is why failure paths go through
    // pv_exp_clean_and_free.
    pv_set_error_code(static_cast<i16>(first));
    return first == 0 ? 1 : 0;
}

rs_bool pv_exp_clean_and_free(ImageBuffer* buffer, ExposureRecord* exposure) {
    const KeepError keep;
    // The result is worked out before keep is destroyed, so the caller gets the outcome of the
    // release while the error code returns to its earlier value.
    return pv_buf_free_exp(buffer, exposure);
}

rs_bool pv_buf_free(ImageBuffer* buffer) {
    if (buffer == nullptr) return Fail(C0_NULL_POINTER);
    u16 first = 0;
    // The exposures must go first: releasing them reads imgTotal from the header, which is freed
    // last.
    ReleaseExposures(buffer, buffer->exposures, buffer->expTotal, &first);
    pv_free(buffer->map, kTreeHeap);
    pv_free(buffer, kTreeHeap);
    pv_set_error_code(static_cast<i16>(first));
    return first == 0 ? 1 : 0;
}

rs_bool pv_buf_clean_and_free(ImageBuffer* buffer) {
    const KeepError keep;
    return pv_buf_free(buffer);
}

rs_bool pv_buf_realloc_clean_and_free(ImageBuffer* buffer, ExposureRecord** exposures, i16 count) {
    if (buffer == nullptr) return Fail(C0_NULL_POINTER);
    const KeepError keep;
    u16 first = 0;
    ReleaseExposures(buffer, exposures, count, &first);
    return first == 0 ? 1 : 0;
}

rs_bool pv_buf_alloc(ImageBuffer** buffer, i16 exp_total, i16 bit_depth, i16 img_total,
                     const ImageMapEntry* map) {
    // Builds header, map, identifier and exposures in that order, and hands the buffer out only
    // once all of it exists; until then the output is null. The bit depth has no test of its own
    // here: a bad one fails at the first pixel block with C29_BAD_BIT_DEPTH.
    if (buffer == nullptr || map == nullptr) return Fail(C0_NULL_POINTER);
    *buffer = nullptr;
    if (exp_total < 1) return Fail(C29_NO_EXPOSURES);
    if (img_total < 1) return Fail(C29_NO_IMAGES);
    auto* header = Zeroed<ImageBuffer>(1);
    if (header == nullptr) return 0;
    header->bitDepth = bit_depth;
    header->imgTotal = img_total;
    // The exposures are counted in as they are built, so a release on
    // failure visits only what exists.
    header->expTotal = exp_total;
    auto* copy = Zeroed<ImageMapEntry>(static_cast<std::size_t>(img_total));
    if (copy == nullptr) {
        pv_buf_clean_and_free(header);
        return 0;
    }
    header->map = copy;
    for (i16 i = 0; i < img_total; ++i) {
        const ImageMapEntry& e = map[i];
        // The buffer owns this copy, so the caller's array is not needed after the call.
        copy[i] = e;
        u16 code = 0;
        // An entry that has both a value too large and a zero is reported as too large.
        if (MapEntryTooLarge(e))
            code = C29_MAP_VALUE_TOO_LARGE;
        else if (e.rows == 0 || e.columns == 0 || e.pbin == 0 || e.sbin == 0)
            code = C29_ZERO_SIZE;
        if (code != 0) {
            // Set before the cleanup, which picks up the current code and restores it at its end.
            pv_set_error_code(static_cast<i16>(code));
            pv_buf_clean_and_free(header);
            return 0;
        }
    }
    i16 id = 0;
    if (pv_buf_gen_exp_id(bit_depth, img_total, copy, &id) == 0) {
        pv_buf_clean_and_free(header);
        return 0;
    }
    header->expId = id;
    header->exposures = Zeroed<ExposureRecord*>(static_cast<std::size_t>(exp_total));
    if (header->exposures == nullptr) {
        pv_buf_clean_and_free(header);
        return 0;
    }
    for (i16 i = 0; i < exp_total; ++i) {
        // The record is written directly into the array, so a later failure finds the finished
        // exposures there and releases them with the header.
        if (pv_buf_alloc_exp(header, &header->exposures[i]) == 0) {
            pv_buf_clean_and_free(header);
            return 0;
        }
    }
    *buffer = header;
    pv_set_error_code(0);
    return 1;
}

// Copies time stamp, exposure time, flags and pixels between buffers of the same depth, image
// count and image sizes. Binning and offsets may differ, and each buffer keeps its own map and
// identifier. The layout is checked before anything is written, but a failure in the image loop
// leaves the images before it already copied.
rs_bool pv_buf_copy_exp(ImageBuffer* dst, i16 dst_exp, ImageBuffer* src, i16 src_exp) {
    if (dst == nullptr || src == nullptr) return Fail(C0_NULL_POINTER);
    if (dst->expTotal < 1 || src->expTotal < 1) return Fail(C29_NO_EXPOSURES);
    if (dst->bitDepth != src->bitDepth) return Fail(C29_BIT_DEPTHS_DIFFER);
    if (dst->imgTotal != src->imgTotal) return Fail(C29_IMAGE_COUNTS_DIFFER);
    if (dst->imgTotal < 1) return Fail(C29_NO_IMAGES);
    for (i16 i = 0; i < dst->imgTotal; ++i)
        if (dst->map[i].rows != src->map[i].rows || dst->map[i].columns != src->map[i].columns)
            return Fail(C29_IMAGE_SIZES_DIFFER);
    // Exposure numbers outside either buffer would reach past its array.
    if (dst_exp < 0 || dst_exp >= dst->expTotal || src_exp < 0 || src_exp >= src->expTotal)
        return Fail(C04_INVALID_EXP_NUM);
    ExposureRecord* to = dst->exposures[dst_exp];
    const ExposureRecord* from = src->exposures[src_exp];
    if (to == nullptr || from == nullptr) return Fail(C0_NULL_POINTER);
    to->year = from->year;
    to->month = from->month;
    to->day = from->day;
    to->hour = from->hour;
    to->minute = from->minute;
    to->second = from->second;
    to->millisecond = from->millisecond;
    to->exposureTime = from->exposureTime;
    for (i16 i = 0; i < dst->imgTotal; ++i) {
        // Only the low half travels: a target of 0xAAAA1111 and a source of 0xBBBB2222 give
        // 0xAAAA2222.
        to->slots[i].flags = (to->slots[i].flags & 0xFFFF0000u) | (from->slots[i].flags & 0xFFFFu);
        if (pv_buf_copy_img(to->slots[i].pixels, from->slots[i].pixels, dst->bitDepth,
                            dst->map[i].rows, dst->map[i].columns) == 0)
            return 0;
    }
    return 1;
}

// Changes the number of exposures by moving record pointers into a new array, so pixels of kept
// exposures are not copied and their addresses stay good. Asking for the present count succeeds at
// once and leaves the error code alone.
rs_bool pv_buf_realloc(ImageBuffer* buffer, i16 exp_total) {
    if (buffer == nullptr) return Fail(C0_NULL_POINTER);
    if (exp_total == buffer->expTotal) return 1;
    if (exp_total < 1) return Fail(C29_NO_EXPOSURES);
    // Allocated before anything old is touched, so a failure here leaves the buffer as it was.
    auto* fresh = Zeroed<ExposureRecord*>(static_cast<std::size_t>(exp_total));
    if (fresh == nullptr) return 0;
    const i16 old = buffer->expTotal;
    u16 remembered = 0;
    if (exp_total < old) {
        for (i16 i = 0; i < exp_total; ++i) fresh[i] = buffer->exposures[i];
        // Going from 5 exposures to 3 moves records 0 to 2 and releases 3 and 4. A release that
        // fails does not stop the shrink: the call still returns 1, with the first failure left as
        // the error code.
        for (i16 i = exp_total; i < old; ++i) {
            if (buffer->exposures[i] != nullptr &&
                pv_buf_free_exp(buffer, buffer->exposures[i]) == 0 && remembered == 0)
                remembered = static_cast<u16>(orva::emlib::core::ErrorCode());
            buffer->exposures[i] = nullptr;
        }
    } else {
        for (i16 i = 0; i < old; ++i) fresh[i] = buffer->exposures[i];
        for (i16 i = old; i < exp_total; ++i) {
            if (pv_buf_alloc_exp(buffer, &fresh[i]) == 0) {
                // Only the new exposures go; the old ones stay with the buffer.
                pv_buf_realloc_clean_and_free(buffer, fresh + old,
                                              static_cast<i16>(exp_total - old));
                return 0;
            }
        }
    }
    // Only the pointer array is freed; the records it listed now belong to the new one. Array and
    // count are then replaced together, because the bounds checks elsewhere rely on expTotal
    // matching the array.
    pv_free(buffer->exposures, 0);
    buffer->exposures = fresh;
    buffer->expTotal = exp_total;
    pv_set_error_code(static_cast<i16>(remembered));
    return 1;
}

// Adds up fixed amounts for the structures, not their sizes in memory. With 2 images and 1
// exposure that is 16 + 24 + 4 = 44, then 20 + 16 = 36 for the exposure, so 80 plus the pixel
// bytes. An image whose size cannot be worked out fails the whole call.
rs_bool pv_buf_get_size(const ImageBuffer* buffer, u32* size) {
    if (buffer == nullptr || size == nullptr) return Fail(C0_NULL_POINTER);
    std::uint64_t total =
        16 + 12u * static_cast<u32>(buffer->imgTotal) + 4u * static_cast<u32>(buffer->expTotal);
    std::uint64_t pixelsPerExposure = 0;
    for (i16 i = 0; i < buffer->imgTotal; ++i) {
        u32 bytes = 0;
        if (pv_buf_get_size_img(buffer->bitDepth, buffer->map[i].rows, buffer->map[i].columns,
                                &bytes) == 0)
            return 0;
        pixelsPerExposure += bytes;
    }
    for (i16 e = 0; e < buffer->expTotal; ++e)
        total += 20 + 8u * static_cast<u32>(buffer->imgTotal) + pixelsPerExposure;
    *size = static_cast<u32>(total);
    return 1;
}

u16 pv_calc_crt(const u8* bytes, i16 length) {
    // A negative length must stop here, as the cast below would make it enormous. The 0 returned
    // is also the checksum of all-zero bytes, so it does not by itself mean bad input.
    if (bytes == nullptr || length <= 0) return 0;
    return Crc16(bytes, static_cast<std::size_t>(length));
}

// Derives the identifier from the depth and the whole map, so buffers of the same layout get the
// same one. Different layouts can share one too, since it has only 16 bits; pv_buf_copy_exp
// compares the maps themselves.
rs_bool pv_buf_gen_exp_id(i16 bit_depth, i16 img_total, const ImageMapEntry* map, i16* id) {
    if (map == nullptr || id == nullptr) return Fail(C0_NULL_POINTER);
    if (img_total < 1) return Fail(C29_NO_IMAGES);
    const std::size_t used = std::size_t(img_total) * sizeof(ImageMapEntry) + 2;
    // Rounds up to a multiple of 128. With 12-byte entries, 2 images use 26 bytes and fill one
    // block of 128, while 11 use 134 and take 256. The zero padding goes through the checksum as
    // well, so another block size would change the identifiers.
    const std::size_t length = (used + 127) / 128 * 128;
    std::vector<u8> block(length, 0);
    std::memcpy(block.data(), &bit_depth, sizeof bit_depth);
    std::memcpy(block.data() + 2, map, std::size_t(img_total) * sizeof(ImageMapEntry));
    u16 crc = Crc16(block.data(), block.size());
    // Keeps 0 from ever being an identifier. Values from 0x8000 up come out negative after the
    // cast below: 0x8001 becomes -32767.
    if (crc == 0) crc = 1;
    *id = static_cast<i16>(crc);
    return 1;
}
