// Frame images recycled together with their sample buffers, so that a
// streaming camera allocates nothing per frame once its pool has grown to
// the images in flight (the descriptors' and those the application holds).
//
// An image taken from a pool keeps the pool alive (a shared_ptr) until it is
// given back, so an image released after its camera was closed or destroyed
// is still safe: it goes back to a pool that nobody takes from any more, and
// the last image back ends the pool. An image that is deleted instead of
// released simply frees its buffer like any other image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "childdriver/image/cv_ex_image.h"
#include "platform/sys/checked_mutex.h"

namespace CV {

class CvImagePool;

// An image that came from a pool. It always owns its buffer; the buffer stays
// with the image from frame to frame and is re-sized only when the frame size
// changes.
class CvPooledImage final : public CvExImage {
public:
    CvPooledImage() = default;
    ~CvPooledImage() override;

    // Describes the new frame its buffer holds.
    void DescribeFrame(std::uint32_t imageSize, const CvImageFacts& facts) { Describe(imageSize, facts); }

private:
    friend class CvImagePool;

    // The pool the image goes back to; set only while the image is out (an
    // image kept by its pool does not keep the pool alive).
    std::shared_ptr<CvImagePool> m_pool;
    // The frame size the buffer was allocated for.
    std::uint32_t m_frameBytes = 0;
};

// Gives an image back: a pooled one to its pool, any other is deleted.
struct CvImageRelease {
    void operator()(CvExImage* image) const;
};
using CvImageHandle = std::unique_ptr<CvExImage, CvImageRelease>;
using CvPooledImageHandle = std::unique_ptr<CvPooledImage, CvImageRelease>;

class CvImagePool : public std::enable_shared_from_this<CvImagePool> {
public:
    // What the pool has done, for tests and benchmarks.
    struct Counts {
        std::size_t images = 0;             // pooled images alive, kept or out
        std::size_t kept = 0;               // waiting in the pool
        std::uint64_t imagesMade = 0;       // images ever created
        std::uint64_t buffersAllocated = 0; // sample buffers ever (re)allocated
    };

    static std::shared_ptr<CvImagePool> Create();
    CvImagePool() = default;
    ~CvImagePool();
    CvImagePool(const CvImagePool&) = delete;
    CvImagePool& operator=(const CvImagePool&) = delete;

    // An image whose buffer holds frameBytes: a kept one when there is one,
    // its buffer re-allocated only when it was sized for another frame size;
    // a new one otherwise. Null when the memory cannot be obtained.
    CvPooledImageHandle Take(std::uint32_t frameBytes) EXCLUDES(m_mutex);

    // Makes sure that `count` images whose buffers hold frameBytes wait in
    // the pool (the images a stream has in flight at once), creating and
    // re-sizing them now rather than at the stream's first frames. Stops
    // short when the memory cannot be obtained.
    void Prepare(std::size_t count, std::uint32_t frameBytes);

    // Pooled images go back to their pool; other images are deleted. Null is
    // ignored.
    static void Release(CvExImage* image);

    // While keeping (the default), images given back wait for the next Take.
    // Keeping off frees the kept images and deletes every image given back
    // later (a closed camera holds no frame memory).
    void SetKeeping(bool keep) EXCLUDES(m_mutex);

    Counts GetCounts() const EXCLUDES(m_mutex);

private:
    friend class CvPooledImage;

    void Keep(std::unique_ptr<CvPooledImage> image) EXCLUDES(m_mutex);
    // A pooled image that was out has been deleted.
    void Forget() EXCLUDES(m_mutex);

    mutable orva::sys::CheckedMutex m_mutex;
    // Room for every pooled image alive is reserved, so keeping one never
    // allocates.
    std::vector<std::unique_ptr<CvPooledImage>> m_kept GUARDED_BY(m_mutex);
    bool m_keeping GUARDED_BY(m_mutex) = true;
    Counts m_counts GUARDED_BY(m_mutex);
};

}  // namespace CV
