// Streams a few frames from the first camera through the Orva API: queues
// frame records, switches streaming on, prints each delivered frame as its
// callback arrives, then stops streaming and releases the driver.
//
//   stream_frames [frame count]   (default 5, at most 32)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "childdriver/orva_api.h"

namespace {

// Each queued frame carries a pointer to one shared Delivery and its own index, and FrameDone gets
// both back, counts the frame and wakes main. main waits up to ten seconds for the count to reach
// the number queued, then stops streaming and aborts before it reads the frame records. The
// Delivery and the pixel buffers belong to main, so the library has to be finished with them
// before main returns.
constexpr uint32_t kMaxFrames = 32;

struct Delivery {
    std::mutex mutex;
    std::condition_variable done;
    uint32_t delivered = 0;
};

// Keeps a frame record together with the memory it points to; neither may move or be freed while
// the frame is queued.
struct QueuedFrame {
    Orva_Frame frame{};
    std::vector<uint8_t> pixels;
};

void ORVA_CALL FrameDone(void* userPtr, uint32_t userData, Orva_Err error, uint32_t flags) {
    if ((flags & 1u) == 0) return;  // only frame-done calls are counted
    auto* delivery = static_cast<Delivery*>(userPtr);
    std::lock_guard lock(delivery->mutex);
    ++delivery->delivered;
    std::printf("  frame %u delivered (error %u)\n", userData, error);
    delivery->done.notify_all();
}

// Averages the samples, reading 16-bit ones low byte first: bytes 0x34 0x12 count as 0x1234, or
// 4660. An odd last byte of a 16-bit frame is dropped, and an empty frame gives 0.
double MeanLevel(const Orva_Frame& f) {
    if (f.size == 0 || f.pBuffer == nullptr) return 0.0;
    const bool wide = Orva_is16bit(f.format);
    const auto* bytes = static_cast<const uint8_t*>(f.pBuffer);
    double sum = 0.0;
    const uint32_t samples = wide ? f.size / 2 : f.size;
    for (uint32_t i = 0; i < samples; ++i) {
        sum += wide ? bytes[2 * i] | (bytes[2 * i + 1] << 8) : bytes[i];
    }
    return samples ? sum / samples : 0.0;
}

// Releases the driver, so a caller that has a camera open closes it first. The return value is
// meant to be passed on as main's exit code.
int Fail(const char* what, Orva_Err err) {
    std::fprintf(stderr, "%s failed with error %u\n", what, err);
    Orva_ReleaseDriver();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 5;
    if (argc > 1) {
        const long asked = std::strtol(argv[1], nullptr, 10);
        // strtol gives 0 for text that does not start with a number, so such input fails the lower
        // bound too.
        if (asked < 1 || asked > static_cast<long>(kMaxFrames)) {
            std::fprintf(stderr, "usage: %s [frame count 1-%u]\n", argv[0], kMaxFrames);
            return 2;
        }
        frames = static_cast<uint32_t>(asked);
    }

    if (Orva_Err err = Orva_LoadDriver()) return Fail("Orva_LoadDriver", err);
    Orva_CamListItem items[10] = {};
    uint32_t count = 10;
    if (Orva_Err err = Orva_ListCameras(items, &count)) return Fail("Orva_ListCameras", err);
    if (count == 0) {
        std::fprintf(stderr, "no camera found\n");
        Orva_ReleaseDriver();
        return 1;
    }

    Orva_Handle camera = 0;
    if (Orva_Err err = Orva_OpenCamera(items[0].cameraId, &camera)) {
        return Fail("Orva_OpenCamera", err);
    }
    char model[64] = {};
    char serial[64] = {};
    Orva_GetCameraModelString(camera, model, sizeof model);
    Orva_GetSerialString(camera, serial, sizeof serial);
    uint32_t imageSize = 0;
    if (Orva_Err err = Orva_GetInfo(camera, cvinfImageSize, &imageSize)) {
        Orva_CloseCamera(camera);
        return Fail("Orva_GetInfo", err);
    }
    std::printf("camera 0x%08x: %s, serial %s, %u bytes per frame\n", items[0].cameraId, model,
                serial, imageSize);

    Delivery delivery;
    // Sized once up front: growing the vector later would move the records whose addresses were
    // given to Orva_QueueFrame.
    std::vector<QueuedFrame> queued(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        QueuedFrame& q = queued[i];
        q.pixels.resize(imageSize);
        q.frame.pBuffer = q.pixels.data();
        q.frame.bufferSize = imageSize;
        if (Orva_Err err = Orva_QueueFrame(camera, &q.frame, FrameDone, 1, &delivery, i)) {
            Orva_CloseCamera(camera);
            return Fail("Orva_QueueFrame", err);
        }
    }
    if (Orva_Err err = Orva_SetStreaming(camera, 1)) {
        Orva_CloseCamera(camera);
        return Fail("Orva_SetStreaming", err);
    }

    bool complete = false;
    {
        std::unique_lock lock(delivery.mutex);
        // The predicate is tested under the lock before sleeping, so frames delivered before this
        // point are not missed.
        complete = delivery.done.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return delivery.delivered == frames; });
    }
    Orva_SetStreaming(camera, 0);
    Orva_Abort(camera);
    for (uint32_t i = 0; i < frames && complete; ++i) {
        const Orva_Frame& f = queued[i].frame;
        std::printf("frame %u: number %u, %ux%u, %u bits, format %u, %u bytes, mean level %.1f\n",
                    i, f.frameNumber, f.width, f.height, f.bitDepth, f.format, f.size,
                    MeanLevel(f));
    }
    Orva_CloseCamera(camera);
    Orva_ReleaseDriver();
    if (!complete) {
        std::fprintf(stderr, "only %u of %u frames arrived\n", delivery.delivered, frames);
        return 1;
    }
    return 0;
}
