#include "childdriver/image/cv_image_pool.h"

#include <new>
#include <utility>

namespace CV {

CvPooledImage::~CvPooledImage() {
    // Deleted while out of its pool: the pool counts one image less.
    if (m_pool) m_pool->Forget();
}

void CvImageRelease::operator()(CvExImage* image) const { CvImagePool::Release(image); }

std::shared_ptr<CvImagePool> CvImagePool::Create() { return std::make_shared<CvImagePool>(); }

CvImagePool::~CvImagePool() = default;

CvPooledImageHandle CvImagePool::Take(std::uint32_t frameBytes) {
    std::unique_ptr<CvPooledImage> image;
    {
        orva::sys::CheckedLock lock(m_mutex);
        if (!m_kept.empty()) {
            image = std::move(m_kept.back());
            m_kept.pop_back();
        }
    }
    if (!image) {
        try {
            image = std::make_unique<CvPooledImage>();
            orva::sys::CheckedLock lock(m_mutex);
            m_kept.reserve(m_counts.images + 1);
            ++m_counts.images;
            ++m_counts.imagesMade;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    image->m_pool = shared_from_this();
    CvPooledImageHandle taken(image.release());
    if (taken->m_frameBytes != frameBytes || taken->GetBufferCapacity() < frameBytes) {
        taken->m_frameBytes = 0;
        // Without a buffer the image goes back to the pool with the handle.
        if (!taken->ReallocateBuffer(frameBytes)) return nullptr;
        taken->m_frameBytes = frameBytes;
        orva::sys::CheckedLock lock(m_mutex);
        ++m_counts.buffersAllocated;
    }
    return taken;
}

void CvImagePool::Prepare(std::size_t count, std::uint32_t frameBytes) {
    std::vector<CvPooledImageHandle> taken;
    try {
        taken.reserve(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        CvPooledImageHandle image = Take(frameBytes);
        if (!image) break;
        taken.push_back(std::move(image));
    }
    // All of them go back to the pool here.
}

void CvImagePool::Release(CvExImage* image) {
    if (image == nullptr) return;
    auto* pooled = dynamic_cast<CvPooledImage*>(image);
    if (pooled == nullptr || !pooled->m_pool) {
        delete image;
        return;
    }
    // Held here until the image is kept: the image may hold the pool's last
    // reference, and the pool then ends (with the image) when this returns.
    const std::shared_ptr<CvImagePool> pool = std::move(pooled->m_pool);
    pool->Keep(std::unique_ptr<CvPooledImage>(pooled));
}

void CvImagePool::Keep(std::unique_ptr<CvPooledImage> image) {
    {
        orva::sys::CheckedLock lock(m_mutex);
        if (m_keeping && m_kept.size() < m_kept.capacity()) {
            m_kept.push_back(std::move(image));
            return;
        }
        --m_counts.images;
    }
    // Not kept: the image and its buffer go here, outside the lock.
}

void CvImagePool::Forget() {
    orva::sys::CheckedLock lock(m_mutex);
    --m_counts.images;
}

void CvImagePool::SetKeeping(bool keep) {
    // Destroyed after the lock is released.
    std::vector<std::unique_ptr<CvPooledImage>> freed;
    orva::sys::CheckedLock lock(m_mutex);
    m_keeping = keep;
    if (keep) {
        // Room for the images still out, so that they are kept when they
        // come back; without it they are freed and the pool grows again.
        try {
            m_kept.reserve(m_counts.images);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    m_counts.images -= m_kept.size();
    // Swapped out so that the room reserved for them goes too.
    freed.swap(m_kept);
}

CvImagePool::Counts CvImagePool::GetCounts() const {
    orva::sys::CheckedLock lock(m_mutex);
    Counts counts = m_counts;
    counts.kept = m_kept.size();
    return counts;
}

}  // namespace CV
