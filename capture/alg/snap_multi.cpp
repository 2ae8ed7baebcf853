/*
 * Adds a requested number of frames sample by sample into 32-bit sums, then offers the sums as
 * files or as an averaged image. Run selects the capture mode and MainStep puts the camera into
 * mode 0, sizes the buffers and restores the earlier mode afterwards. SummingLoop streams frames
 * into one reused buffer and adds each before the next grab overwrites it. StoreAverage needs the
 * sums and buffer left by such a run.
 */
#include "capture/alg/snap_multi.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/display/image_doc.h"
#include "capture/display/image_format.h"
#include "capture/snapshot.h"

namespace orva::capture {

namespace {

constexpr Orva_Err kHeaderFailed = 1;
constexpr Orva_Err kOutOfMemory = 19;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void AccumulateFrame8(const std::uint8_t* samples, std::uint32_t* sums, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sums[i] += samples[i];
}

// A sum has room for 65537 frames at the full 16-bit value before it wraps.
void AccumulateFrame16(const std::uint16_t* samples, std::uint32_t* sums, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sums[i] += samples[i];
}

// Bytes go out lowest first whatever the host's order, so 0x01020304 is stored as 04 03 02 01.
bool WriteRawSums(const std::string& path, const std::vector<std::uint32_t>& sums) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    std::vector<std::uint8_t> bytes(sums.size() * 4);
    for (std::size_t i = 0; i < sums.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<std::uint8_t>(sums[i] >> (8 * b));
    // Buffered data may fail to reach the disk only at closing, so the result of fclose counts
    // too. Releasing the pointer keeps FileCloser from closing the file again; after a short write
    // FileCloser still does it.
    return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() &&
           std::fclose(f.release()) == 0;
}

bool WriteTextSums(const std::string& path, const std::vector<std::uint32_t>& sums) {
    File f(std::fopen(path.c_str(), "w"));
    if (!f) return false;
    for (std::uint32_t sum : sums)
        if (std::fprintf(f.get(), "%u ", sum) < 0) return false;
    return std::fclose(f.release()) == 0;
}

std::uint32_t CAlgSnapMulti::Run(Orva_Handle handle, CCameraSession& session) {
    session.SetCaptureMode(1);
    const Orva_Err result = MainStep(handle, session);
    OnEnd();
    return result;
}

Orva_Err CAlgSnapMulti::MainStep(Orva_Handle handle, CCameraSession& session) {
    std::uint32_t mode = 0;
    // A mode that cannot be read is treated as 0, so it is neither changed nor restored.
    if (session.GetParam(cvprmCameraMode, &mode) != cverrSuccess) mode = 0;
    const bool modeChanged = mode != 0;
    if (modeChanged) {
        if (Orva_Err err = session.SetParam(cvprmCameraMode, 0)) return err;
    }
    session.ApplyFormat();
    Orva_Err result = cverrSuccess;
    std::uint32_t size = 0;
    // The header is filled after ApplyFormat, and the format and exposure used below come from its
    // settings.
    if (!session.FillFrameHeader(&captured_.header)) {
        result = kHeaderFailed;
    } else {
        Orva_GetParam(&captured_.header.settings, cvprmImageFormat, &format_);
        Orva_GetParam(&captured_.header.settings, cvprmExposure, &exposure_);
        result = Orva_GetInfo(handle, cvinfImageSize, &size);
    }
    if (result == cverrSuccess) {
        sixteenBit_ = Is16BitFormat(format_);
        // The camera reports bytes; a 16-bit sample takes two of them.
        const std::size_t values = sixteenBit_ ? size / 2 : size;
        try {
            sums_.assign(values, 0);
            buffer_.reset(new std::uint8_t[size == 0 ? 1 : size]);
        } catch (const std::bad_alloc&) {
            // Whichever allocation failed, both containers end up empty, and StoreAverage then
            // refuses to run because buffer_ is null.
            sums_ = {};
            buffer_.reset();
            result = kOutOfMemory;
        }
    }
    if (result == cverrSuccess) {
        captured_.frame = Orva_Frame{};
        captured_.frame.pBuffer = buffer_.get();
        captured_.frame.bufferSize = size;
        OnBegin();
        if (!cancel_.load()) {
            result = SummingLoop(handle);
            if (!cancel_.load() && result == cverrSuccess) OnDone();
        }
    }
    // The restore also runs after a failure or a cancel. Its own error is returned only when
    // nothing failed earlier, so the first cause is kept.
    if (modeChanged) {
        const Orva_Err back = session.SetParam(cvprmCameraMode, mode);
        if (back == cverrSuccess)
            session.ApplyFormat();
        else if (result == cverrSuccess)
            result = back;
    }
    return result;
}

Orva_Err CAlgSnapMulti::SummingLoop(Orva_Handle handle) {
    summed_ = 0;
    std::fill(sums_.begin(), sums_.end(), 0u);
    if (Orva_Err err = Orva_SetStreaming(handle, 1)) return err;
    // Cancel is looked at between frames, so a grab already under way finishes first. Leaving the
    // loop this way still stops streaming and returns the result of that call.
    while (!cancel_.load() && summed_.load() < requested_.load()) {
        OnExposing(exposure_);
        if (Orva_Err err = Orva_GrabFrame(handle, &captured_.frame)) {
            Orva_SetStreaming(handle, 0);
            return err;
        }
        if (sixteenBit_)
            AccumulateFrame16(reinterpret_cast<const std::uint16_t*>(buffer_.get()), sums_.data(),
                              sums_.size());
        else
            AccumulateFrame8(buffer_.get(), sums_.data(), sums_.size());
        ++summed_;
    }
    return Orva_SetStreaming(handle, 0);
}

// The averages overwrite the last grabbed frame in buffer_, which captured_.frame already points
// to, so that frame can be handed on unchanged. Division truncates: a sum of 1239 over 10 frames
// gives 123. The divisor is the requested count, so the sums must hold that many frames, as they
// do when OnDone is called.
bool CAlgSnapMulti::StoreAverage() {
    const std::uint16_t count = requested_.load();
    if (count == 0 || !buffer_) return false;
    for (std::size_t i = 0; i < sums_.size(); ++i) {
        const std::uint32_t average = sums_[i] / count;
        if (sixteenBit_)
            reinterpret_cast<std::uint16_t*>(buffer_.get())[i] =
                static_cast<std::uint16_t>(average);
        else
            buffer_[i] = static_cast<std::uint8_t>(average);
    }
    CCameraManager* manager = CCameraManager::Instance();
    // The target is looked up by id only now; if it is gone the result is false, but the sums
    // remain intact.
    const auto target = manager != nullptr ? manager->FindBuffer(targetId_) : nullptr;
    if (!target) return false;
    target->SetFrameFromBuffer(&captured_.frame, captured_.header);
    DisplayParams params;
    // The current parameters are read first, so whatever TakeFrameColours does not change is
    // written back as it was.
    target->GetPipelineParams(&params);
    TakeFrameColours(format_, captured_.header, &params);
    target->SetPipelineParams(&params);
    target->AutoLevels();
    return true;
}

}  // namespace orva::capture
