/*
 * Collects one exposure per colour into three equally sized planes and packs them into a single
 * colour frame once each plane has been filled. Process drives the cycle: it waits for the
 * camera's start colour, then takes the colours in the order red, green, blue and round again, and
 * hands the full set to Pack. Pack either copies the planes one after another or interleaves them
 * by the format's layout. Init or Enable must have allocated the planes before an exposure can be
 * stored. The public methods take the semaphore themselves, while the Locked variants, Pack and
 * PackImages rely on a caller that holds it.
 */
#include "childdriver/filters/cv_rgb_filter_wheel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "childdriver/filters/colour_layout.h"
#include "childdriver/filters/cv_filter_camera.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/primitives/prim_ops.h"

namespace CV {

namespace {

// Bytes per stored sample of each exposure, for width x height x this.
constexpr std::uint64_t kBufferBytesPerPixel = 2;

// A run of 255 bytes: the filler channel of the four-byte formats, packed
// row by row in pieces of at most this many pixels.
constexpr std::size_t kFillerRun = 1024;
// Runs at compile time, where the array has to be initialised before it is written; hence the zero
// fill ahead of the loop.
constexpr std::array<std::uint8_t, kFillerRun> MakeFiller() {
    std::array<std::uint8_t, kFillerRun> filler{};
    for (auto& v : filler) v = 255;
    return filler;
}
constexpr std::array<std::uint8_t, kFillerRun> kFiller = MakeFiller();

// The formats the filter packs: 6 to 12 (13 has no packing).
bool Packable(std::uint32_t format) { return format >= cvfmtRgbPlane8 && format <= cvfmtRgb24; }

// The primitives take steps and sizes as signed 32-bit values, so a larger number has to be
// refused before it is cast.
bool FitsStep(std::uint64_t bytes) { return bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()); }

}  // namespace

CvRGBFilterWheel::CvRGBFilterWheel(std::uint16_t outputFormat) : m_outputFormat(outputFormat) {}

// The size is stored even when the allocation fails, so that a later Enable can try again with it.
FilterStatus CvRGBFilterWheel::Init(std::uint32_t width, std::uint32_t height) {
    HalLock lock(m_semaphore);
    m_setupWidth = width;
    m_setupHeight = height;
    return AllocateBuffersLocked(width, height) ? kFilterWrote : kFilterBuffersMissing;
}

bool CvRGBFilterWheel::AllocateBuffers(std::uint32_t width, std::uint32_t height) {
    HalLock lock(m_semaphore);
    return AllocateBuffersLocked(width, height);
}

// The caller holds the semaphore. Existing planes are kept whatever size is asked for, so another
// size takes effect only after FreeBuffers. A 1000 x 800 set-up gives three planes of 1,600,000
// bytes, enough for 16-bit samples.
bool CvRGBFilterWheel::AllocateBuffersLocked(std::uint32_t width, std::uint32_t height) {
    if (m_red) return true;
    const std::uint64_t bytes = std::uint64_t{width} * height * kBufferBytesPerPixel;
    PrimBytes red = AllocatePrimBytes(bytes);
    PrimBytes green = AllocatePrimBytes(bytes);
    PrimBytes blue = AllocatePrimBytes(bytes);
    // The members are assigned only when all three allocations succeeded, so the planes exist
    // together or not at all. That is why testing m_red alone is enough here and in Process.
    if (!red || !green || !blue) return false;
    m_red = std::move(red);
    m_green = std::move(green);
    m_blue = std::move(blue);
    m_bufferBytes = bytes;
    return true;
}

void CvRGBFilterWheel::FreeBuffers() {
    HalLock lock(m_semaphore);
    m_red.reset();
    m_green.reset();
    m_blue.reset();
    m_bufferBytes = 0;
}

void CvRGBFilterWheel::Enable() {
    CvImageFilter::Enable();
    HalLock lock(m_semaphore);
    // The result is dropped on purpose of the void interface; if the planes are still missing,
    // Process answers kFilterBuffersMissing.
    AllocateBuffersLocked(m_setupWidth, m_setupHeight);
}

void CvRGBFilterWheel::Disable() {
    CvImageFilter::Disable();
    FreeBuffers();
}

FilterStatus CvRGBFilterWheel::SetOutputFormat(std::uint32_t format) {
    HalLock lock(m_semaphore);
    m_outputFormat = format;
    return kFilterWrote;
}

std::uint32_t CvRGBFilterWheel::GetOutputFormat() const {
    HalLock lock(m_semaphore);
    return m_outputFormat;
}

void CvRGBFilterWheel::Reset() {
    HalLock lock(m_semaphore);
    ResetLocked();
}

// For callers that already hold the semaphore, such as Process at the end of a cycle. The expected
// colour needs no reset, because Process sets it again from the camera while m_started is false.
void CvRGBFilterWheel::ResetLocked() {
    m_started = false;
    m_redCount = 0;
    m_greenCount = 0;
    m_blueCount = 0;
}

// Looks at the counts without changing them, so it has to be asked before Process takes the same
// frame. With red and green stored, a blue frame of 1000 bytes and an output format of 3 bytes per
// pixel need 3000 bytes.
std::uint32_t CvRGBFilterWheel::GetNeededOutputBufferSize(const CvInImageBufferStruct* in) {
    if (in == nullptr) return 0;
    HalLock lock(m_semaphore);
    const bool red = m_redCount != 0;
    const bool green = m_greenCount != 0;
    const bool blue = m_blueCount != 0;
    const bool completes = (in->filterColour == cvColourPatternRed && green && blue) ||
                           (in->filterColour == cvColourPatternGreen && red && blue) ||
                           (in->filterColour == cvColourPatternBlue && red && green);
    if (!completes) return in->size;
    const std::uint64_t needed = std::uint64_t{CvExImage::ImageFormatByteSize(m_outputFormat)} * in->size;
    // Capped rather than cut to 32 bits, since a wrapped product would ask for far too small a
    // buffer.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, std::numeric_limits<std::uint32_t>::max()));
}

FilterStatus CvRGBFilterWheel::Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) {
    if (in == nullptr || out == nullptr) return kPipelineBadArgument;
    HalLock lock(m_semaphore);
    if (lock.Failed()) return lock.Status();
    CvFilterCamera* camera = FilterCameraOf(in);
    if (camera == nullptr || camera->GetImageFormat() != cvCameraImageFormatRGBFilterWheel) {
        return kFilterPassThrough;
    }
    // An idle filter drops frames until the start colour comes by. With start colour 0, the frames
    // 1, 3, 0 are kept back, kept back and then stored as the first of the cycle.
    if (!m_started) {
        const std::uint32_t start = camera->GetRGBFilterStartColour();
        if (start != in->colourPattern) return kFilterKeptBack;
        m_expectedColour = start;
        m_started = true;
    }
    // A frame out of turn is dropped without disturbing the cycle: the filter goes on waiting for
    // the same colour.
    if (in->colourPattern != m_expectedColour) return kFilterKeptBack;
    if (!m_red) return kFilterBuffersMissing;

    // Rounds the depth up to whole bytes: 8 bits give 1, 12 bits give (12 + 7) / 8 = 2.
    const std::uint32_t sampleBytes = (in->bitDepth + 7) / 8;
    const std::uint64_t planeBytes = std::uint64_t{sampleBytes} * in->height * in->width;
    // Checked before the counts and planes change, so a rejected exposure leaves those already
    // stored intact. An empty frame may come without data.
    if (planeBytes > m_bufferBytes || planeBytes > in->size || (planeBytes != 0 && in->data == nullptr)) {
        return kPipelineBadArgument;
    }
    std::uint8_t* target = nullptr;
    switch (in->filterColour) {
        case cvColourPatternRed:
            target = m_red.get();
            ++m_redCount;
            m_expectedColour = cvColourPatternGreen;
            break;
        case cvColourPatternGreen:
            target = m_green.get();
            ++m_greenCount;
            m_expectedColour = cvColourPatternBlue;
            break;
        case cvColourPatternBlue:
            target = m_blue.get();
            ++m_blueCount;
            m_expectedColour = cvColourPatternRed;
            break;
        default:
            break;
    }
    if (target != nullptr && planeBytes != 0) std::memcpy(target, in->data, planeBytes);
    m_frameWidth = in->width;
    m_frameHeight = in->height;
    m_planeSize = static_cast<std::uint32_t>(planeBytes);
    m_sampleBytes = sampleBytes;
    if (m_redCount == 0 || m_greenCount == 0 || m_blueCount == 0) return kFilterKeptBack;

    // A failed packing returns before ResetLocked, which keeps the counts and planes, and before
    // out's format, size and dimensions are written.
    if (const FilterStatus status = Pack(out); status != kFilterWrote) return status;
    out->imageFormat = m_outputFormat;
    out->size = CvExImage::ImageFormatByteSize(m_outputFormat) * m_frameWidth * m_frameHeight;
    out->width = in->width;
    out->height = in->height;
    // The next cycle starts from idle and must see the camera's start colour again, which also
    // picks up a start colour changed in between.
    ResetLocked();
    return lock.Release();
}

FilterStatus CvRGBFilterWheel::Pack(CvOutImageBufferStruct* out) const {
    const ColourLayout* layout = Packable(m_outputFormat) ? ColourLayoutOf(m_outputFormat) : nullptr;
    // The exposures are packed without converting samples, so the layout's sample width must equal
    // theirs.
    if (layout == nullptr || layout->sampleBytes != m_sampleBytes) return kFilterCannotProduce;
    const std::uint32_t w = m_frameWidth;
    const std::uint32_t h = m_frameHeight;
    const std::uint64_t bytes = std::uint64_t{CvExImage::ImageFormatByteSize(m_outputFormat)} * w * h;
    if (const FilterStatus status = CheckOutputCapacity(out, bytes); status != kFilterWrote) return status;
    if (bytes == 0) return kFilterWrote;
    if (layout->IsPlanar()) {
        PackImages(out->data);
        return kFilterWrote;
    }
    // Bytes per output row: 1000 pixels of three 16-bit channels give 1000 x 3 x 2 = 6000. The
    // source step is one channel of that, so once this step fits 32 bits the cast of the source
    // step loses nothing.
    const std::uint64_t dstStep = std::uint64_t{w} * layout->pixelStep * layout->sampleBytes;
    if (!FitsStep(dstStep) || !FitsStep(h)) return kFilterCannotProduce;
    const std::int32_t srcStep = static_cast<std::int32_t>(std::uint64_t{w} * layout->sampleBytes);
    std::array<const std::uint8_t*, 4> planes{};
    // The layout gives each colour its channel position, so the same calls serve both RGB and BGR
    // orders.
    planes[layout->red] = m_red.get();
    planes[layout->green] = m_green.get();
    planes[layout->blue] = m_blue.get();
    const PrimSize roi{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    PrimStatus status = PRIM_OK;
    if (layout->pixelStep == 3 && layout->sampleBytes == 1) {
        status = prim_interleave_8u_p3(planes.data(), srcStep, out->data, static_cast<std::int32_t>(dstStep), roi);
    } else if (layout->pixelStep == 3) {
        const std::array<const std::uint16_t*, 3> planes16 = {
            reinterpret_cast<const std::uint16_t*>(planes[0]), reinterpret_cast<const std::uint16_t*>(planes[1]),
            reinterpret_cast<const std::uint16_t*>(planes[2])};
        status = prim_interleave_16u_p3(planes16.data(), srcStep, reinterpret_cast<std::uint16_t*>(out->data),
                                        static_cast<std::int32_t>(dstStep), roi);
    } else {
        // The filler has no plane of its own: each row goes in pieces that
        // take the filler from the constant run.
        const std::uint32_t filler = layout->FillerPosition();
        for (std::uint32_t r = 0; r < h && status == PRIM_OK; ++r) {
            // A row of 2500 pixels goes in pieces of 1024, 1024 and 452, because the filler run is
            // only that long. The step check above bounds w well below the 32-bit limit, so c
            // cannot wrap.
            for (std::uint32_t c = 0; c < w && status == PRIM_OK; c += kFillerRun) {
                // Counted in pixels, which for 8-bit planes is also the byte offset; the output
                // has four bytes per pixel, hence the factor 4 below.
                const std::uint64_t offset = std::uint64_t{r} * w + c;
                std::array<const std::uint8_t*, 4> piece{};
                piece[layout->red] = m_red.get() + offset;
                piece[layout->green] = m_green.get() + offset;
                piece[layout->blue] = m_blue.get() + offset;
                piece[filler] = kFiller.data();
                const std::int32_t run = static_cast<std::int32_t>(std::min<std::uint64_t>(kFillerRun, w - c));
                status = prim_interleave_8u_p4(piece.data(), run, out->data + offset * 4, run * 4, PrimSize{run, 1});
            }
        }
    }
    return status == PRIM_OK ? kFilterWrote : kFilterCannotProduce;
}

// Pack has checked the capacity before calling this. The 2ull keeps the offset of the blue plane
// in 64 bits for planes of 2 GiB and more.
void CvRGBFilterWheel::PackImages(std::uint8_t* destination) const {
    std::memcpy(destination, m_red.get(), m_planeSize);
    std::memcpy(destination + m_planeSize, m_green.get(), m_planeSize);
    std::memcpy(destination + 2ull * m_planeSize, m_blue.get(), m_planeSize);
}

}  // namespace CV
