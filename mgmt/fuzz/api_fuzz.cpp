// Fuzz target: the Orva API as an application calls it, through
// libOrvaDriver.so and the FireWire child it loads, against two small
// simulated cameras (one monochrome, one Bayer). The input is decoded into a sequence of calls
// (api_fuzz.h) with real, stale and made-up handles, settings records of any
// content and frame records whose buffers are exactly as large as they say.
// Every call must return a code; nothing may crash, hang, leak or touch memory
// past a buffer. Each input ends with every camera it opened aborted and
// closed, so that no queued frame outlives its buffer.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "childdriver/orva_api.h"
#include "common/testing/fuzz_input.h"
#include "mgmt/fuzz/api_fuzz.h"

namespace {

using orva::testing::FuzzInput;
using namespace orva::mgmt::fuzz;

// Does nothing and keeps no state, so it may be called at any moment and in any number. ORVA_CALL
// has to stay, as the API expects that calling convention.
void ORVA_CALL Callback(void*, std::uint32_t, Orva_Err, std::uint32_t) {}

// A frame record with a buffer of exactly bufferSize bytes.
struct FrameSlot {
    // pBuffer points into buffer, which owns the memory. The two change together in Resize;
    // replacing only one would leave a stale pointer or a wrong size.
    Orva_Frame frame{};
    std::unique_ptr<std::uint8_t[]> buffer;
    bool queued = false;  // queued in this input: left alone until the cameras close

    // Replaces the old buffer and frees it, so it must not run on a queued slot; callers get their
    // slot from Frame(), which withholds those. The new bytes are zeroed. For 0 bytes make_unique
    // still returns a non-null pointer, hence the explicit nullptr in the record.
    void Resize(std::uint32_t bytes) {
        buffer = std::make_unique<std::uint8_t[]>(bytes);
        frame.pBuffer = bytes == 0 ? nullptr : buffer.get();
        frame.bufferSize = bytes;
    }
};

// Holds what one input builds up: camera ids, handles, settings records and frames. Run draws a
// call kind, and Step draws that call's arguments and makes the call, so results of earlier steps
// feed later ones. The order of the draws is the input format: changing it gives saved inputs
// another meaning.
class Session {
public:
    // Keeps only a reference, so the input must outlive the session.
    explicit Session(FuzzInput& in) : in_(in) {}

    // The body runs before the members are destroyed, so the frame buffers still exist while the
    // cameras are aborted and closed. Handles closed during the run are still listed; closing them
    // again just returns cverrHandleInvalid.
    ~Session() {
        for (Orva_Handle h : opened_) {
            Orva_Abort(h);
            Orva_CloseCamera(h);
        }
    }

    // Each turn draws at least the kind byte, so the loop moves forward until the input is used
    // up. The modulo keeps the kind below kCallKinds.
    void Run() {
        while (!in_.Empty()) Step(static_cast<Call>(in_.U8() % kCallKinds));
    }

private:
    // A handle: one an open returned (open or closed since), or a made-up one.
    Orva_Handle Handle() {
        // Closed handles stay in the list, which is how stale ones are produced. Unless it equals
        // kMadeUp, a pick of 7 over three handles gives index 1. With no handle yet, the value is
        // always made up.
        const std::uint8_t pick = in_.U8();
        if (pick == kMadeUp || handles_.empty()) return in_.U32();
        return handles_[pick % handles_.size()];
    }
    // Returns the slot itself, so what one call leaves in a record is seen by the next call that
    // picks it, possibly with another camera's handle.
    Orva_Settings& Settings() { return settings_[in_.U8() % kSettingsSlots]; }
    // A key: mostly among the known ones, sometimes any value.
    std::uint32_t Key() {
        // Bytes below 0xF0 fold into 0 to 63, so 0x45 (69) gives key 5. The remaining 16 byte
        // values draw a raw 32-bit key instead.
        const std::uint8_t k = in_.U8();
        return k < 0xF0 ? k % 64 : in_.U32();
    }
    // A frame that is not queued (null when the pick is queued).
    FrameSlot* Frame() {
        // Two calls in one step may return the same slot, so input and output frame can be one
        // record.
        FrameSlot& slot = frames_[in_.U8() % kFrameSlots];
        return slot.queued ? nullptr : &slot;
    }

    // Steps with several arguments draw them in separate statements. C++ leaves the evaluation
    // order of function arguments open, so several draws inside one call could decode differently
    // from one compiler to another.
    void Step(Call call) {
        switch (call) {
            case kListCameras: {
                const std::uint8_t capacity = in_.U8();
                const bool nullCount = in_.Bool();
                // Gives 0 to 11 entries, so lists shorter than the two cameras occur as well as
                // longer ones.
                std::vector<Orva_CamListItem> list(capacity == kNoList ? 0 : capacity % 12);
                std::uint32_t count = static_cast<std::uint32_t>(list.size());
                Orva_ListCameras(capacity == kNoList ? nullptr : list.data(),
                                 nullCount ? nullptr : &count);
                // The returned count is the total found, not the number written: with one entry
                // and two cameras it is 2. Both bounds are therefore needed to stay inside the
                // list. With a null argument the call returns before writing, so there is nothing
                // to collect.
                if (capacity != kNoList && !nullCount) {
                    for (std::uint32_t i = 0; i < count && i < list.size(); ++i)
                        ids_.push_back(list[i].cameraId);
                }
                break;
            }
            case kOpenCamera: {
                const std::uint8_t pick = in_.U8();
                // Before any listing has supplied an id, the id is made up; later a listed one is
                // used unless the pick is kMadeUp.
                const std::uint32_t id =
                    pick == kMadeUp || ids_.empty() ? in_.U32() : ids_[pick % ids_.size()];
                Orva_Handle h = 0;
                // handles_ supplies later picks, and opened_ tells the destructor what to close.
                if (Orva_OpenCamera(id, &h) == cverrSuccess) {
                    handles_.push_back(h);
                    opened_.push_back(h);
                }
                break;
            }
            case kCloseCamera: {
                // The handle is not taken out of either list, so later steps can use it after the
                // close.
                const Orva_Handle h = Handle();
                Orva_CloseCamera(h);
                break;
            }
            case kReadDefaults: {
                const Orva_Handle h = Handle();
                Orva_ReadDefaultSettings(h, &Settings());
                break;
            }
            case kReadFromCam: {
                const Orva_Handle h = Handle();
                Orva_ReadSettingsFromCam(h, &Settings());
                break;
            }
            case kPreflight: {
                const Orva_Handle h = Handle();
                Orva_PreflightSettings(h, &Settings());
                break;
            }
            case kSendSettings: {
                const Orva_Handle h = Handle();
                // Marked before the call and whatever its result, so a later grab on this handle
                // is skipped even if the send failed.
                tainted_.push_back(h);
                Orva_SendSettingsToCam(h, &Settings());
                break;
            }
            case kTranslateSettings: {
                const Orva_Handle h = Handle();
                Orva_TranslateSettings(h, &Settings());
                break;
            }
            case kSetSettingsWord: {
                Orva_Settings& s = Settings();
                // Word 0 is the size field and word n is data[n - 1]. The + 1 in the modulo makes
                // the last data word reachable.
                const std::uint8_t word = in_.U8() % (Orva_SettingsWordCount + 1);
                const std::uint32_t value = in_.U32();
                if (word == 0) {
                    s.size = value;
                } else {
                    s.data[word - 1] = value;
                }
                break;
            }
            case kFillSettings: {
                Orva_Settings& s = Settings();
                const auto bytes = in_.Run(sizeof(Orva_Settings));
                // Copies just the bytes drawn, so a short run changes the front of the record and
                // leaves the rest. The check keeps a possibly null pointer out of memcpy.
                if (!bytes.empty()) std::memcpy(&s, bytes.data(), bytes.size());
                break;
            }
            case kSetParam:
                SetParam();
                break;
            case kGetParam:
                GetParam();
                break;
            case kSparseTable:
                SparseTable();
                break;
            case kIsSupported: {
                // Handle and key are drawn before the kind is acted on, so all three kinds read
                // the same layout.
                const std::uint8_t kind = in_.U8() % 3;
                const Orva_Handle h = Handle();
                const std::uint32_t key = Key();
                if (kind == 0) Orva_IsParamSupported(h, key);
                if (kind == 1) Orva_IsParamS32Supported(h, key);
                if (kind == 2) Orva_IsParam64Supported(h, key);
                break;
            }
            case kGetInfo: {
                const Orva_Handle h = Handle();
                const std::uint32_t key = Key();
                std::uint32_t value = 0;
                Orva_GetInfo(h, key, in_.Bool() ? nullptr : &value);
                break;
            }
            case kGetStrings: {
                const Orva_Handle h = Handle();
                // Sizes run from 0 to 47 and the buffers are allocated at just that size, so a
                // string written without regard to its limit leaves the allocation. Size 0 goes
                // with a null pointer.
                const std::uint32_t serialSize = in_.U8() % 48;
                const std::uint32_t modelSize = in_.U8() % 48;
                auto serial = std::make_unique<char[]>(serialSize);
                auto model = std::make_unique<char[]>(modelSize);
                Orva_GetSerialString(h, serialSize == 0 ? nullptr : serial.get(), serialSize);
                Orva_GetCameraModelString(h, modelSize == 0 ? nullptr : model.get(), modelSize);
                break;
            }
            case kSizeFrame: {
                FrameSlot* slot = Frame();
                // Drawn even when the slot is queued, so the bytes that follow decode the same
                // either way. The + 1 lets kMaxFrameBytes itself occur.
                const std::uint32_t bytes = in_.U32() % (kMaxFrameBytes + 1);
                if (slot != nullptr) slot->Resize(bytes);
                break;
            }
            case kFitFrame: {
                FrameSlot* slot = Frame();
                const Orva_Handle h = Handle();
                // Read as signed, the byte shifts the size by -128 to 127, which puts buffers
                // right around the size the camera reports: for 19200 and a byte of 0xFF the
                // buffer is 19199, one short.
                const auto delta = static_cast<std::int8_t>(in_.U8());
                std::uint32_t size = 0;
                Orva_GetInfo(h, cvinfPostProcessImageSize, &size);
                // The sum is made in 64 bits: a size of 0, as after a failed query, plus -1 gives
                // -1 and is rejected, where 32 unsigned bits would wrap to a huge number.
                const std::int64_t bytes = std::int64_t{size} + delta;
                if (slot != nullptr && bytes >= 0 && bytes <= kMaxFrameBytes) {
                    slot->Resize(static_cast<std::uint32_t>(bytes));
                }
                break;
            }
            case kSetFrameFields: {
                FrameSlot* slot = Frame();
                // The buffer is left as it is, so the record may describe an image larger than its
                // memory.
                const std::uint32_t format = in_.U32() % 16;
                const std::uint32_t width = in_.U16();
                const std::uint32_t height = in_.U16();
                if (slot != nullptr) {
                    slot->frame.format = format;
                    slot->frame.width = width;
                    slot->frame.height = height;
                }
                break;
            }
            case kQueueFrame: {
                const Orva_Handle h = Handle();
                FrameSlot* slot = Frame();
                const std::uint32_t flags = in_.U8() % 4;
                // The null test comes first, so a queued slot is never queued again. Only success
                // marks the slot, and nothing clears the mark within the session, so each queued
                // frame leaves one slot fewer for later steps.
                if (slot != nullptr &&
                    Orva_QueueFrame(h, &slot->frame, flags != 0 ? &Callback : nullptr, flags,
                                    nullptr, 0) == cverrSuccess) {
                    slot->queued = true;
                }
                break;
            }
            case kQueueSettings: {
                const Orva_Handle h = Handle();
                Orva_Settings& s = Settings();
                const std::uint32_t flags = in_.U8() % 4;
                // Queued settings count like sent ones, since they may take effect at any later
                // time.
                tainted_.push_back(h);
                Orva_QueueSettings(h, &s, flags != 0 ? &Callback : nullptr, flags, nullptr, 0);
                break;
            }
            case kSetStreaming: {
                const Orva_Handle h = Handle();
                Orva_SetStreaming(h, in_.U8() % 2);
                break;
            }
            case kTrigger:
                Orva_Trigger(Handle());
                break;
            case kAbort:
                Orva_Abort(Handle());
                break;
            case kGrabFrame: {
                const Orva_Handle h = Handle();
                FrameSlot* slot = Frame();
                // A grab waits for an exposure: only under the settings an open
                // sets, whose exposure is short, so the wait is not mistaken for a hang.
                const bool defaults =
                    std::find(tainted_.begin(), tainted_.end(), h) == tainted_.end();
                if (slot != nullptr && defaults) Orva_GrabFrame(h, &slot->frame);
                break;
            }
            case kAutoExpose: {
                const bool exposure = in_.Bool();
                Orva_Settings& s = Settings();
                // Declarators in one declaration are initialised from left to right, so the four
                // draws keep a fixed order.
                const std::uint32_t x = in_.U16(), y = in_.U16(), w = in_.U16(), ht = in_.U16();
                if (exposure) {
                    Orva_AutoExpose(&s, x, y, w, ht);
                } else {
                    Orva_WhiteBalance(&s, x, y, w, ht);
                }
                break;
            }
            case kPostProcess: {
                const Orva_Handle h = Handle();
                Orva_Settings& s = Settings();
                FrameSlot* in = Frame();
                FrameSlot* out = Frame();
                if (in != nullptr && out != nullptr)
                    Orva_PostProcessSingleFrame(h, &s, &in->frame, &out->frame);
                break;
            }
            case kBayer: {
                const bool zoom = in_.Bool();
                // The first byte only makes the choice: below 0xF0 a second byte gives 0 to 7,
                // otherwise four bytes give any value.
                const std::uint32_t argument = in_.U8() < 0xF0 ? in_.U8() % 8 : in_.U32();
                FrameSlot* in = Frame();
                FrameSlot* out = Frame();
                if (in == nullptr || out == nullptr) break;
                if (zoom) {
                    Orva_BayerZoomVert(argument, &in->frame, &out->frame);
                } else {
                    Orva_BayerToRgb(argument, &in->frame, &out->frame);
                }
                break;
            }
            case kFormatHelpers: {
                const std::uint32_t format = in_.U32();
                const std::uint32_t width = in_.U16();
                const std::uint32_t height = in_.U16();
                Orva_is16bit(format);
                Orva_is3Color(format);
                Orva_isBayer(format);
                Orva_isColor(format);
                Orva_isMonochrome(format);
                Orva_CalcImageSize(format, width, height);
                break;
            }
            case kFactoryAccess: {
                const Orva_Handle h = Handle();
                // As with the Bayer argument, one byte chooses and a further draw gives the value:
                // mostly 2 or 3, sometimes any number.
                const std::uint32_t type = in_.U8() < 0xF0 ? 2 + in_.U8() % 2 : in_.U32();
                const std::uint32_t count = in_.U8();
                const std::uint32_t check = in_.U32();
                // Holds just count words, 0 to 255, so a read past the stated count leaves the
                // allocation.
                std::vector<std::uint32_t> words(count);
                for (std::uint32_t& w : words) w = in_.U32();
                _Orva_factory_reserved0(h, type, count == 0 ? nullptr : words.data(), count, check);
                break;
            }
            case kVersions: {
                const std::uint8_t nulls = in_.U8();
                std::uint16_t a = 0, b = 0, c = 0;
                // One bit per pointer. A value of 5 makes major and build null, and
                // Orva_LibVersion then refuses without writing minor.
                Orva_LibVersion(nulls & 1 ? nullptr : &a, nulls & 2 ? nullptr : &b,
                                nulls & 4 ? nullptr : &c);
                Orva_Version(nulls & 8 ? nullptr : &a, nulls & 16 ? nullptr : &b);
                break;
            }
            case kUnplugCallback: {
                const Orva_Handle h = Handle();
                Orva_RegisterUnpluggedCallback(h, in_.Bool() ? nullptr : &Callback, nullptr);
                break;
            }
            case kLoadDriver:
                // The driver is already loaded at this point, so this repeats the load, possibly
                // with cameras open. No step releases the driver, so the children stay loaded from
                // input to input.
                Orva_LoadDriver();
                break;
            // Not reached, because Run reduces the kind modulo kCallKinds; it completes the switch
            // over the enumeration.
            case kCallKinds:
                break;
        }
    }

    void SetParam() {
        const std::uint8_t kind = in_.U8() % 3;
        Orva_Settings& s = Settings();
        const std::uint32_t key = Key();
        // All kinds draw 64 bits, and the two narrow ones keep the low 32.
        const std::uint64_t value = in_.U64();
        if (kind == 0) Orva_SetParam(&s, key, static_cast<std::uint32_t>(value));
        if (kind == 1) Orva_SetParamS32(&s, key, static_cast<std::int32_t>(value));
        if (kind == 2) Orva_SetParam64(&s, key, value);
    }

    void GetParam() {
        const std::uint8_t kind = in_.U8() % 3;
        const std::uint8_t query = in_.U8() % 5;
        Orva_Settings& s = Settings();
        const std::uint32_t key = Key();
        std::uint32_t u = 0;
        std::int32_t i = 0;
        std::uint64_t l = 0;
        // Kind and query make one number from 0 to 14, five per value type: kind 1 with query 3 is
        // 8, the sparse-table test for signed keys. A new query needs the factor and the case
        // numbers changed together.
        switch (kind * 5 + query) {
            case 0:
                Orva_GetParam(&s, key, &u);
                break;
            case 1:
                Orva_GetParamMin(&s, key, &u);
                break;
            case 2:
                Orva_GetParamMax(&s, key, &u);
                break;
            case 3:
                Orva_IsSparseTable(&s, key);
                break;
            case 4:
                Orva_IsRangeTable(&s, key);
                break;
            case 5:
                Orva_GetParamS32(&s, key, &i);
                break;
            case 6:
                Orva_GetParamS32Min(&s, key, &i);
                break;
            case 7:
                Orva_GetParamS32Max(&s, key, &i);
                break;
            case 8:
                Orva_IsSparseTableS32(&s, key);
                break;
            case 9:
                Orva_IsRangeTableS32(&s, key);
                break;
            case 10:
                Orva_GetParam64(&s, key, &l);
                break;
            case 11:
                Orva_GetParam64Min(&s, key, &l);
                break;
            case 12:
                Orva_GetParam64Max(&s, key, &l);
                break;
            case 13:
                Orva_IsSparseTable64(&s, key);
                break;
            case 14:
                Orva_IsRangeTable64(&s, key);
                break;
        }
    }

    // A table of exactly the capacity the call is told.
    void SparseTable() {
        const std::uint8_t kind = in_.U8() % 3;
        Orva_Settings& s = Settings();
        const std::uint32_t key = Key();
        // Read as signed, so 0xFF becomes -1. The call is told that capacity as it is, while room
        // stays 0 and the table is null.
        const auto capacity = static_cast<std::int32_t>(static_cast<std::int8_t>(in_.U8()));
        const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
        std::int32_t size = capacity;
        if (kind == 0) {
            auto table = std::make_unique<std::uint32_t[]>(room);
            Orva_GetParamSparseTable(&s, key, room == 0 ? nullptr : table.get(), &size);
        } else if (kind == 1) {
            auto table = std::make_unique<std::int32_t[]>(room);
            Orva_GetParamSparseTableS32(&s, key, room == 0 ? nullptr : table.get(), &size);
        } else {
            auto table = std::make_unique<std::uint64_t[]>(room);
            Orva_GetParamSparseTable64(&s, key, room == 0 ? nullptr : table.get(), &size);
        }
    }

    FuzzInput& in_;
    std::vector<std::uint32_t> ids_;
    std::vector<Orva_Handle> handles_;
    std::vector<Orva_Handle> opened_;
    std::vector<Orva_Handle> tainted_;  // settings sent or queued: exposures of any length
    Orva_Settings settings_[kSettingsSlots] = {};
    // A destructor that aborts and closes first is what allows these buffers to be plain members.
    FrameSlot frames_[kFrameSlots];
};

}  // namespace

// kCameraCount must equal the number of [camera] sections here, or the initialisation aborts.
constexpr char kCameras[] =
    "[camera]\nnode = 0\nmodel = 13\nwidth = 160\nheight = 120\n"
    "[camera]\npreset = BrevikRb\nnode = 1\nwidth = 128\nheight = 96\n";
constexpr std::uint32_t kCameraCount = 2;

// The driver is loaded once, on small simulated cameras, with a
// registry store of its own, no debugger output and no driver switcher.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The process id keeps fuzzers running side by side out of each other's files.
    const auto folder =
        std::filesystem::temp_directory_path() / ("orva-api-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // std::atexit takes a plain function pointer, so the lambda cannot capture the path; a static
    // lets it reach the path without one. The error_code overload keeps a failed removal from
    // throwing during exit.
    static const std::filesystem::path kept = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(kept, ignored);
    });
    ::setenv("ORVA_REGISTRY_FILE", (folder / "registry.reg").c_str(), 1);
    ::setenv("ORVA_DEBUG_OUTPUT", "none", 1);
    ::setenv("ORVA_COMMON_PROGRAM_FILES", (folder / "no-common-files").c_str(), 1);
    // Two small simulated cameras, monochrome and Bayer, so that an open,
    // a grab and a close take milliseconds.
    const std::filesystem::path cameras = folder / "cameras.ini";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the driver is loaded below.
    std::ofstream(cameras) << kCameras;
    ::setenv("ORVA_SIM_CONFIG", cameras.c_str(), 1);
    Orva_CamListItem list[kCameraCount + 1] = {};
    std::uint32_t count = kCameraCount + 1;
    // Loading has to come first, as the listing asks the loaded children. One spare entry leaves
    // room for an unexpected third camera.
    if (Orva_LoadDriver() != cverrSuccess || Orva_ListCameras(list, &count) != cverrSuccess ||
        count != kCameraCount) {
        std::abort();  // the target would test nothing
    }
    return 0;
}

// The session is declared after the input it refers to and so is destroyed first. Its cameras are
// closed before the next input starts, while the loaded driver carries over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    Session session(in);
    session.Run();
    return 0;
}
