// The image-buffer API: buffer handles 1 to 128 and image handles 1 to 256,
// lowest free first. Every call checks its handle against its table, so a
// stale or made-up handle gives its code and never reaches memory.
#include <vector>

#include "emlib/buf/buf_internal.h"
#include "emlib/ddi/ddi.h"

namespace orva::emlib::buf {
namespace {

// An image handle names its image by buffer handle, exposure number and image number rather than
// by address, so a lookup goes through the live buffer each time. The default row is a free one:
// its hbuf of 0 is outside the range of buffer handles, and its useCount is 0.
struct ImageHandleEntry {
    i16 expNum = 0;
    i16 imgNum = 0;
    i16 hbuf = 0;
    // Counts how often pv_set_himg_entry gave out this handle; pv_clear_himg_entry takes one off,
    // and the row is wiped at zero.
    i16 useCount = 0;
};

// Index 0 of each table is never used: handles count from 1.
ImageBuffer* gBuffers[kMaxBuffers + 1] = {};
ImageHandleEntry gImages[kMaxImages + 1] = {};

// The zero it returns is the API's failure result, so a check can record its code and leave in one
// statement.
rs_bool Fail(u16 code) {
    pv_set_error_code(static_cast<i16>(code));
    return 0;
}

bool BufferInRange(i16 hbuf) { return hbuf >= 1 && hbuf <= kMaxBuffers; }
bool ImageInRange(i16 himg) { return himg >= 1 && himg <= kMaxImages; }
// Indexes the table without a range check, so callers test ImageInRange first. Validity hangs on
// the buffer table too: once a buffer's entry is null, the image handles that name it stop being
// valid even though their rows are untouched.
bool ImageValid(i16 himg) {
    const ImageHandleEntry& e = gImages[himg];
    return BufferInRange(e.hbuf) && gBuffers[e.hbuf] != nullptr && e.useCount > 0;
}

// The buffer, exposure and slot of a valid image handle, else null with
// the handle's code. An exposure the buffer no longer has (after a
// re-allocation) counts as an invalid handle.
const ImageHandleEntry* ValidImage(i16 himg) {
    // Must come before ImageValid, which would otherwise read outside the table.
    if (!ImageInRange(himg)) {
        Fail(C04_HIMG_OUT_OF_RANGE);
        return nullptr;
    }
    const ImageHandleEntry& e = gImages[himg];
    if (!ImageValid(himg)) {
        Fail(C04_INVALID_HIMG);
        return nullptr;
    }
    const ImageBuffer* b = gBuffers[e.hbuf];
    // The row keeps its numbers when pv_buf_realloc shrinks the buffer. After going from 5
    // exposures to 3, a handle to exposure 4 still passes ImageValid, and only this test stops it
    // from indexing past the new array.
    if (e.expNum < 0 || e.expNum >= b->expTotal || e.imgNum < 0 || e.imgNum >= b->imgTotal) {
        Fail(C04_INVALID_HIMG);
        return nullptr;
    }
    return &e;
}

// The exposure record of a valid buffer and exposure number, else null.
ExposureRecord* Exposure(i16 hbuf, i16 exp_num) {
    // ValidBuffer has already recorded why a handle failed, so a null is passed on without setting
    // another code.
    ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return nullptr;
    if (exp_num < 0 || exp_num >= b->expTotal) {
        Fail(C04_INVALID_EXP_NUM);
        return nullptr;
    }
    return b->exposures[exp_num];
}

// The API functions test their output pointers with this before the handle, so a call with both a
// null pointer and a bad handle reports C0_NULL_POINTER.
template <typename T>
bool NotNull(T* p) {
    if (p != nullptr) return true;
    Fail(C0_NULL_POINTER);
    return false;
}

}  // namespace

// Turns a handle into its buffer and records the reason when it can't, so callers need only test
// for null. A number outside the table and an unused number within it give different codes. The
// table keeps ownership: the pointer is good until pl_buf_free is called on the handle.
ImageBuffer* ValidBuffer(i16 hbuf) {
    if (!BufferInRange(hbuf)) {
        Fail(C04_HBUF_OUT_OF_RANGE);
        return nullptr;
    }
    if (gBuffers[hbuf] == nullptr) {
        Fail(C04_INVALID_HBUF);
        return nullptr;
    }
    return gBuffers[hbuf];
}

}  // namespace orva::emlib::buf

using namespace orva::emlib::buf;

// --- handle helpers --------------------------------------------------------------------------
rs_bool pv_is_hbuf_inrange(i16 hbuf) {
    return BufferInRange(hbuf) ? 1 : Fail(C04_HBUF_OUT_OF_RANGE);
}

rs_bool pv_is_hbuf_valid(i16 hbuf) { return ValidBuffer(hbuf) != nullptr ? 1 : 0; }

// Finds a number without reserving it: two calls in a row give the same handle unless
// pv_set_hbuf_entry fills the entry in between. When the table is full the output is left as it
// was.
rs_bool pv_find_free_hbuf(i16* hbuf) {
    if (!NotNull(hbuf)) return 0;
    for (i16 h = 1; h <= kMaxBuffers; ++h)
        if (gBuffers[h] == nullptr) {
            *hbuf = h;
            return 1;
        }
    return Fail(C04_NO_FREE_HBUF);
}

// Stores the pointer itself, not a copy, so the buffer must outlive its entry. On failure nothing
// is stored and the caller still owns the buffer.
rs_bool pv_set_hbuf_entry(i16* hbuf, ImageBuffer* buffer) {
    if (!NotNull(buffer) || pv_find_free_hbuf(hbuf) == 0) return 0;
    gBuffers[*hbuf] = buffer;
    return 1;
}

// Empties the entry without freeing the buffer or touching its image handles; pl_buf_free does all
// three in order.
rs_bool pv_clear_hbuf_entry(i16 hbuf) {
    if (!BufferInRange(hbuf)) return Fail(C04_HBUF_OUT_OF_RANGE);
    if (gBuffers[hbuf] == nullptr) return Fail(C04_HBUF_ALREADY_CLEARED);
    gBuffers[hbuf] = nullptr;
    return 1;
}

rs_bool pv_get_buf_ptr(i16 hbuf, ImageBuffer** buffer) {
    if (!NotNull(buffer)) return 0;
    ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return 0;
    *buffer = b;
    return 1;
}

rs_bool pv_is_himg_inrange(i16 himg) {
    return ImageInRange(himg) ? 1 : Fail(C04_HIMG_OUT_OF_RANGE);
}

rs_bool pv_is_himg_valid(i16 himg) {
    if (!ImageInRange(himg)) return Fail(C04_HIMG_OUT_OF_RANGE);
    return ImageValid(himg) ? 1 : Fail(C04_INVALID_HIMG);
}

// Prefers the handle that already names this image over a free one, so an image has one handle
// however often it is asked for. The whole table is searched before a free row is chosen, because
// a match may lie beyond a gap: with handle 1 free and handle 3 naming the image, the answer is 3.
rs_bool pv_find_free_himg(i16* himg, i16 hbuf, i16 exp_num, i16 img_num) {
    if (!NotNull(himg)) return 0;
    i16 lowestFree = 0;
    for (i16 h = 1; h <= kMaxImages; ++h) {
        const ImageHandleEntry& e = gImages[h];
        if (ImageValid(h)) {
            if (e.hbuf == hbuf && e.expNum == exp_num && e.imgNum == img_num) {
                *himg = h;
                return 1;
            }
        } else if (lowestFree == 0) {
            // Only the first free row is noted, which makes it the lowest; 0 can stand for none
            // because handles start at 1.
            lowestFree = h;
        }
    }
    if (lowestFree == 0) return Fail(C04_NO_FREE_HIMG);
    *himg = lowestFree;
    return 1;
}

// Each successful call adds one use, whether the handle is new or shared, and needs its own
// pv_clear_himg_entry to undo it.
rs_bool pv_set_himg_entry(i16* himg, i16 hbuf, i16 exp_num, i16 img_num) {
    if (pv_find_free_himg(himg, hbuf, exp_num, img_num) == 0) return 0;
    ImageHandleEntry& e = gImages[*himg];
    // A row that is still valid is the match found above and keeps its count. An invalid one may
    // hold leftovers of a buffer that is gone, so it is overwritten with a count of 0 before the
    // increment.
    if (!ImageValid(*himg)) e = ImageHandleEntry{exp_num, img_num, hbuf, 0};
    ++e.useCount;
    return 1;
}

rs_bool pv_clear_himg_entry(i16 himg) {
    if (!ImageInRange(himg)) return Fail(C04_HIMG_OUT_OF_RANGE);
    if (!ImageValid(himg)) return Fail(C04_HIMG_ALREADY_CLEARED);
    ImageHandleEntry& e = gImages[himg];
    // An image asked for twice has a count of 2: the first clear leaves the handle usable, the
    // second resets the row and frees the number.
    if (--e.useCount == 0) e = ImageHandleEntry{};
    return 1;
}

// Drops the rows whatever their use count, so handles still held elsewhere become invalid at once.
rs_bool pv_clear_linked_himg_entries(i16 hbuf) {
    for (ImageHandleEntry& e : gImages)
        if (e.hbuf == hbuf) e = ImageHandleEntry{};
    return 1;
}

// The field readers answer 0 for a handle outside the table.
i16 pv_get_himg_bufhandle(i16 himg) { return ImageInRange(himg) ? gImages[himg].hbuf : 0; }
i16 pv_get_himg_expnum(i16 himg) { return ImageInRange(himg) ? gImages[himg].expNum : 0; }
i16 pv_get_himg_imgnum(i16 himg) { return ImageInRange(himg) ? gImages[himg].imgNum : 0; }
i16 pv_get_himg_usecnt(i16 himg) { return ImageInRange(himg) ? gImages[himg].useCount : 0; }

// Turns regions with inclusive corners into binned image sizes. Columns 0 to 99 with sbin 2 give
// 100 / 2 = 50; columns 0 to 100 also give 50, as the division drops a partial bin. The offsets
// stay in unbinned coordinates. A region with zero binning ends the loop, with the entries before
// it already written.
rs_bool pv_rgn2imap(const rgn_type* regions, i16 count, ImageMapEntry* map) {
    if (regions == nullptr || map == nullptr) return Fail(C0_NULL_POINTER);
    for (i16 i = 0; i < count; ++i) {
        const rgn_type& r = regions[i];
        if (r.sbin == 0 || r.pbin == 0) return Fail(C04_ZERO_BINNING);
        map[i].rows = static_cast<u16>(static_cast<u16>(r.p2 - r.p1 + 1) / r.pbin);
        map[i].columns = static_cast<u16>(static_cast<u16>(r.s2 - r.s1 + 1) / r.sbin);
        map[i].pbin = r.pbin;
        map[i].sbin = r.sbin;
        map[i].s1 = r.s1;
        map[i].p1 = r.p1;
    }
    return 1;
}

// --- buffer API ----------------------------------------------------------------------------
rs_bool pl_buf_init() { return 1; }
// Releases nothing: buffers still in the table stay allocated and their handles stay valid.
rs_bool pl_buf_uninit() { return 1; }

rs_bool pl_buf_alloc(i16* hbuf, i16 exp_total, i16 bit_depth, i16 rgn_total, rgn_type* rgn_array) {
    if (!NotNull(hbuf) || !NotNull(rgn_array)) return 0;
    if (BytesPerPixel(bit_depth) == 0) return Fail(C04_INVALID_BIT_DEPTH);
    // Tested before the cast below, where a negative count would become a huge vector size.
    if (rgn_total < 1) return Fail(C29_NO_IMAGES);
    std::vector<ImageMapEntry> map(static_cast<std::size_t>(rgn_total));
    if (pv_rgn2imap(rgn_array, rgn_total, map.data()) == 0) return 0;
    ImageBuffer* buffer = nullptr;
    // pv_buf_alloc makes its own copy of the map, so the local vector may go when this function
    // returns.
    if (pv_buf_alloc(&buffer, exp_total, bit_depth, rgn_total, map.data()) == 0) return 0;
    if (pv_set_hbuf_entry(hbuf, buffer) == 0) {
        // With all handles taken the finished buffer has no owner but this function. The clean
        // variant frees it and still leaves C04_NO_FREE_HBUF as the error code.
        pv_buf_clean_and_free(buffer);
        return 0;
    }
    return 1;
}

rs_bool pl_buf_free(i16 hbuf) {
    ImageBuffer* buffer = ValidBuffer(hbuf);
    if (buffer == nullptr) return 0;
    // The image handles go before the buffer number is free again. Rows left behind would turn
    // valid once a new buffer took the same number, and would then point into that one.
    pv_clear_linked_himg_entries(hbuf);
    pv_clear_hbuf_entry(hbuf);
    return pv_buf_free(buffer);
}

rs_bool pl_buf_get_bits(i16 hbuf, i16* bit_depth) {
    if (!NotNull(bit_depth)) return 0;
    const ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return 0;
    *bit_depth = b->bitDepth;
    // The stored depth is written out before this test, so the caller sees it even when the call
    // fails.
    return BytesPerPixel(b->bitDepth) != 0 ? 1 : Fail(C04_INVALID_BIT_DEPTH);
}

rs_bool pl_buf_get_size(i16 hbuf, i32* size) {
    if (!NotNull(size)) return 0;
    const ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return 0;
    // Counts pixel bytes only, without headers or records. Images of 3 x 4 and 3 x 2 make 18
    // pixels; one exposure at two bytes a pixel gives 36. The sum is kept in 64 bits until the
    // last step.
    std::int64_t pixels = 0;
    for (i16 i = 0; i < b->imgTotal; ++i)
        pixels += std::int64_t{b->map[i].rows} * b->map[i].columns;
    *size = static_cast<i32>(pixels * b->expTotal * BytesPerPixel(b->bitDepth));
    return 1;
}

rs_bool pl_buf_get_exp_total(i16 hbuf, i16* total) {
    if (!NotNull(total)) return 0;
    const ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return 0;
    *total = b->expTotal;
    return 1;
}

rs_bool pl_buf_get_img_total(i16 hbuf, i16* total) {
    if (!NotNull(total)) return 0;
    const ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return 0;
    *total = b->imgTotal;
    return 1;
}

// Takes one use of the handle on each call, including repeated calls for the same image.
rs_bool pl_buf_get_img_handle(i16 hbuf, i16 exp_num, i16 img_num, i16* himg) {
    if (!NotNull(himg)) return 0;
    const ImageBuffer* b = ValidBuffer(hbuf);
    if (b == nullptr) return 0;
    if (exp_num < 0 || exp_num >= b->expTotal) return Fail(C04_INVALID_EXP_NUM);
    if (img_num < 0 || img_num >= b->imgTotal) return Fail(C04_INVALID_IMG_NUM);
    return pv_set_himg_entry(himg, hbuf, exp_num, img_num);
}

// The pointer leads straight into the buffer's own block. It ends with pl_buf_free, or when
// pv_buf_realloc drops the exposure; exposures that are kept keep their blocks.
rs_bool pl_buf_get_img_ptr(i16 himg, void** pixels) {
    if (!NotNull(pixels)) return 0;
    const ImageHandleEntry* e = ValidImage(himg);
    if (e == nullptr) return 0;
    *pixels = gBuffers[e->hbuf]->exposures[e->expNum]->slots[e->imgNum].pixels;
    return 1;
}

namespace {
// Two fields of the image map entry of a valid image handle.
rs_bool MapPair(i16 himg, i16* first, i16* second, u16 ImageMapEntry::*a, u16 ImageMapEntry::*b) {
    if (!NotNull(first) || !NotNull(second)) return 0;
    const ImageHandleEntry* e = ValidImage(himg);
    if (e == nullptr) return 0;
    const ImageMapEntry& m = gBuffers[e->hbuf]->map[e->imgNum];
    *first = static_cast<i16>(m.*a);
    *second = static_cast<i16>(m.*b);
    return 1;
}
}  // namespace

rs_bool pl_buf_get_img_size(i16 himg, i16* rows, i16* columns) {
    return MapPair(himg, rows, columns, &ImageMapEntry::rows, &ImageMapEntry::columns);
}
rs_bool pl_buf_get_img_bin(i16 himg, i16* pbin, i16* sbin) {
    return MapPair(himg, pbin, sbin, &ImageMapEntry::pbin, &ImageMapEntry::sbin);
}
// The s value comes first here, while size and binning give rows and pbin first. All are i16
// pointers, so swapped arguments would compile.
rs_bool pl_buf_get_img_ofs(i16 himg, i16* s1, i16* p1) {
    return MapPair(himg, s1, p1, &ImageMapEntry::s1, &ImageMapEntry::p1);
}

rs_bool pl_buf_get_exp_date(i16 hbuf, i16 exp_num, i16* year, u8* month, u8* day, u8* hour,
                            u8* minute, u8* second, u16* millisecond) {
    // Every pointer is tested before the first write, so a failed call leaves all the outputs as
    // they were.
    if (!NotNull(year) || !NotNull(month) || !NotNull(day) || !NotNull(hour) || !NotNull(minute) ||
        !NotNull(second) || !NotNull(millisecond))
        return 0;
    const ExposureRecord* e = Exposure(hbuf, exp_num);
    if (e == nullptr) return 0;
    *year = e->year;
    *month = e->month;
    *day = e->day;
    *hour = e->hour;
    *minute = e->minute;
    *second = e->second;
    *millisecond = e->millisecond;
    return 1;
}

// Checks the whole stamp before storing any of it, so a refused one leaves the old stamp intact.
// Records start zero-filled, so an exposure never stamped reads as month 0 and day 0, values this
// function itself refuses.
rs_bool pl_buf_set_exp_date(i16 hbuf, i16 exp_num, i16 year, u8 month, u8 day, u8 hour, u8 minute,
                            u8 second, u16 millisecond) {
    ExposureRecord* e = Exposure(hbuf, exp_num);
    if (e == nullptr) return 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        millisecond > 999)
        return Fail(C04_TIME_OUT_OF_RANGE);
    e->year = year;
    e->month = month;
    e->day = day;
    e->hour = hour;
    e->minute = minute;
    e->second = second;
    e->millisecond = millisecond;
    return 1;
}

rs_bool pl_buf_get_exp_time(i16 hbuf, i16 exp_num, u32* exposure_time) {
    if (!NotNull(exposure_time)) return 0;
    const ExposureRecord* e = Exposure(hbuf, exp_num);
    if (e == nullptr) return 0;
    *exposure_time = e->exposureTime;
    return 1;
}
