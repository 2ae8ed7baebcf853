/*
 * Plays a decoded GIF in a static control. Load builds a Player around the decoded image, and Draw
 * starts its thread, which waits for each frame's due time, composes the next frame off-screen,
 * swaps it to the front and invalidates the window. Painting then happens on the window's own
 * thread and copies the front surface. The player's lock guards the surfaces and playback state
 * shared by the two threads, and the player is stopped and joined before it is freed.
 */
#include "platform/ui/picture_ex.h"

#include <algorithm>
#include <thread>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/clock.h"
#include "platform/ui/constants.h"
#include "platform/ui/gif.h"
#include "platform/ui/internal/workers.h"
#include "platform/ui/messaging.h"

namespace orva::ui {

// The decoded picture, the composed frame on show and, while playing, the
// thread that moves on to the next frame when its delay has passed.
class CPictureEx::Player final : public detail::BackgroundWorker {
public:
    // Needs an image with at least one frame: frame 0 is composed here so that a paint before
    // Start already has a picture.
    Player(GifImage image, COLORREF background)
        : image_(std::move(image)), background_(background) {
        Compose(0, front_);
    }
    ~Player() override { Stop(); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const GifImage& Image() const { return image_; }

    void Start(HWND hwnd) EXCLUDES(lock_) {
        // Ends an earlier run first, so there is at most one thread and assigning thread_ below
        // never overwrites a joinable one, which would terminate the program.
        Stop();
        {
            sys::CheckedLock hold(lock_);
            hwnd_ = hwnd;
            frame_ = 0;
            Compose(0, front_);
            stop_ = false;
            playing_ = true;
            nextDueMicros_ = sys::CurrentClock().NowMicros() + DelayMicros(0);
        }
        // A single frame needs no thread; Playing still answers true until Stop.
        if (image_.frames.size() > 1) {
            detail::AddWorker(this);
            thread_ = std::thread([this] { Run(); });
        }
    }

    // Sets the flag under the lock so the waiting thread cannot miss it, but joins without the
    // lock, because Run must take it again to leave its wait. Calling it twice is harmless, since
    // thread_ is no longer joinable. It must not run on the player thread, which cannot join
    // itself.
    void Stop() EXCLUDES(lock_) {
        {
            sys::CheckedLock hold(lock_);
            stop_ = true;
            playing_ = false;
        }
        wake_.NotifyAll();
        if (thread_.joinable()) {
            thread_.join();
            detail::RemoveWorker(this);
        }
    }

    bool Playing() const EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        return playing_;
    }
    std::size_t Frame() const EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        return frame_;
    }

    // Copies the frame on show to the window's context.
    void PaintTo(DC& dc) const EXCLUDES(lock_) {
        // Held during the whole copy, so Run cannot swap the surfaces halfway through.
        sys::CheckedLock hold(lock_);
        BitmapInfo info;
        info.width = front_.Width();
        // A negative height marks rows stored top to bottom, as in a Windows bitmap header.
        info.height = -front_.Height();
        info.bitCount = 32;
        info.stride = front_.Width() * 4;
        dc.StretchDIBits(0, 0, front_.Width(), front_.Height(), 0, 0, front_.Width(),
                         front_.Height(), front_.Row(0), info);
    }

    bool Busy() const override EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        // stepping_ covers the stretch where Run has released the lock to invalidate the window;
        // the due time has already moved on by then, so the clock test alone would answer false
        // too early.
        return stepping_ || (!stop_ && sys::CurrentClock().NowMicros() >= nextDueMicros_);
    }

private:
    std::uint64_t DelayMicros(std::size_t frame) const {
        // A frame without a delay shows for the shortest step browsers use.
        return 1000u * std::max<std::uint64_t>(image_.frames[frame].delayMillis, 20);
    }

    // Writes frame `index` over the background colour into `out`.
    void Compose(std::size_t index, Surface& out) const {
        if (out.Width() != image_.width || out.Height() != image_.height) {
            out.Resize(image_.width, image_.height, background_);
        }
        const std::vector<std::uint32_t>& pixels = image_.frames[index].pixels;
        // COLORREF keeps red in the low byte while the surface keeps it in bits 16 to 23: RGB(255,
        // 128, 0) is 0x000080FF as a COLORREF and becomes 0x00FF8000 here.
        const std::uint32_t back = (static_cast<std::uint32_t>(GetRValue(background_)) << 16) |
                                   (static_cast<std::uint32_t>(GetGValue(background_)) << 8) |
                                   static_cast<std::uint32_t>(GetBValue(background_));
        for (int y = 0; y < image_.height; ++y) {
            const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(y) * image_.width;
            std::uint32_t* dst = out.Row(y);
            for (int x = 0; x < image_.width; ++x) {
                // Alpha is all or nothing: 0 shows the background, and anything else counts as
                // opaque, with no blending.
                dst[x] = (src[x] >> 24) != 0 ? (src[x] & 0x00FFFFFFu) : back;
            }
        }
    }

    void Run() EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        while (!stop_) {
            // Copied because the lock is given up during the wait; the next due time is counted
            // from this value.
            const std::uint64_t due = nextDueMicros_;
            wake_.WaitUntil(hold, sys::CurrentClock(), due,
                            [this]() NO_THREAD_SAFETY_ANALYSIS { return stop_; });
            if (stop_) break;
            // Waking up does not prove that the time has come, so an early return goes back to
            // waiting.
            if (sys::CurrentClock().NowMicros() < due) continue;
            stepping_ = true;
            const std::size_t next = (frame_ + 1) % image_.frames.size();
            Compose(next, back_);
            std::swap(front_, back_);
            frame_ = next;
            // Counts from the planned time, not from now, so delays do not add up. If a frame due
            // at 100000 is shown at 130000 and lasts 50000, the next is due at 150000.
            nextDueMicros_ = due + DelayMicros(next);
            const HWND hwnd = hwnd_;
            // The window call runs without the lock, which the window's thread needs in PaintTo
            // and Stop.
            hold.Unlock();
            ::orva::ui::InvalidateRect(hwnd, nullptr, false);
            hold.Lock();
            stepping_ = false;
        }
    }

    const GifImage image_;
    const COLORREF background_;
    mutable sys::CheckedMutex lock_;
    sys::CheckedCondition wake_;
    Surface front_ GUARDED_BY(lock_);
    Surface back_ GUARDED_BY(lock_);
    std::size_t frame_ GUARDED_BY(lock_) = 0;
    std::uint64_t nextDueMicros_ GUARDED_BY(lock_) = 0;
    HWND hwnd_ GUARDED_BY(lock_) = 0;
    // Starts true so that Busy answers false before the first Start.
    bool stop_ GUARDED_BY(lock_) = true;
    bool playing_ GUARDED_BY(lock_) = false;
    bool stepping_ GUARDED_BY(lock_) = false;
    // Not guarded by the lock: only Start and Stop touch it, so those two must not run at the same
    // time on different threads.
    std::thread thread_;
};

CPictureEx::CPictureEx() = default;
CPictureEx::CPictureEx(const Module& module) : module_(&module) {}
CPictureEx::~CPictureEx() { UnLoad(); }

bool CPictureEx::Load(UINT id, const std::string& type) {
    // Unloads before looking anything up, so a failed load leaves the control empty rather than
    // showing the old picture.
    UnLoad();
    const Module& module = module_ != nullptr ? *module_ : ResourceModule();
    const std::vector<std::uint8_t>* data = module.FindResource(id, type);
    return data != nullptr && Load(*data);
}

bool CPictureEx::Load(std::span<const std::uint8_t> data) {
    UnLoad();
    std::optional<GifImage> image = DecodeGif(data);
    if (!image) return false;
    // Fixed for the life of the player; a background colour changed later shows only after another
    // Load.
    const COLORREF background = GetHwnd() != 0 ? BackgroundColor() : GetSysColor(COLOR_BTNFACE);
    player_ = std::make_unique<Player>(std::move(*image), background);
    return true;
}

// Calling it while playing starts again from frame 0.
bool CPictureEx::Draw() {
    if (!player_ || GetHwnd() == 0) return false;
    player_->Start(GetHwnd());
    Invalidate(false);
    return true;
}

void CPictureEx::Stop() {
    if (player_) player_->Stop();
}

void CPictureEx::UnLoad() {
    player_.reset();
    if (GetHwnd() != 0) Invalidate(true);
}

bool CPictureEx::IsLoaded() const { return player_ != nullptr; }
bool CPictureEx::IsPlaying() const { return player_ && player_->Playing(); }
std::size_t CPictureEx::FrameCount() const { return player_ ? player_->Image().frames.size() : 0; }
std::size_t CPictureEx::CurrentFrame() const { return player_ ? player_->Frame() : 0; }
Size CPictureEx::GetPictureSize() const {
    return player_ ? Size{player_->Image().width, player_->Image().height} : Size{};
}

void CPictureEx::PaintFrame() {
    PaintStruct ps;
    DC dc = BeginPaint(ps);
    if (player_) {
        player_->PaintTo(dc);
    }
    EndPaint(ps);
}

LRESULT CPictureEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PaintFrame();
        return 0;
    }
    if (message == WM_DESTROY) {
        // Joins the thread while the window is being destroyed, so it stops invalidating that
        // window. A control created again needs a new Load.
        player_.reset();
    }
    return Static::WindowProc(message, wParam, lParam);
}

}  // namespace orva::ui
