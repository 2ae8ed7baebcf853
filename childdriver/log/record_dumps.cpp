// Dumps of whole records: settings, changed settings, frames, sparse lists.
// The caller names handed in are not printed.
#include <cinttypes>
#include <cstring>

#include "childdriver/log/cv_log.h"
#include "childdriver/log/keys_text.h"
#include "childdriver/log/log_state.h"

namespace CV {
namespace {

// 32-bit keys a settings dump leaves out: they have no parameter line.
constexpr Orva_Param kKeysNotDumped[] = {17, 19, 21};
// Keys 0 to 41 are dumped; 42 to 46 only show in the list of changes.
constexpr Orva_Param kLastDumpedKey = cvprmOverSample;

// Both the main switch and the given one must be on; the pointer to member lets one helper serve
// the settings, frame and sparse-table dumps.
bool On(std::atomic<bool> logstate::LogState::*flag) {
    const logstate::LogState& state = logstate::State();
    return logstate::On(state.outputEnabled) && logstate::On(state.*flag);
}

// Keeps keys without a label out of a full dump, where OrvaDebugOutputSetting32 would print its
// unknown-parameter text for them.
bool Dumped(Orva_Param key) {
    for (Orva_Param skipped : kKeysNotDumped) {
        if (key == skipped) return false;
    }
    return key <= kLastDumpedKey;
}

// Copying the bytes keeps the bit pattern, so a word holding 0xFFFFFFF6 comes back as -10.
std::int32_t SignedWord(const Orva_Settings& settings, Orva_ParamS32 key) {
    std::int32_t value;
    std::memcpy(&value, &settings.data[Orva_SettingsSignedWord + key], sizeof value);
    return value;
}

// A 64-bit value takes two words, the low one first: low 5 and high 1 give 4294967301. The high
// word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t Word64(const Orva_Settings& settings, Orva_Param64 key) {
    const std::uint32_t low = settings.data[Orva_Settings64Word + 2 * key];
    const std::uint32_t high = settings.data[Orva_Settings64Word + 2 * key + 1];
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

void OrvaDebugOutputSettings(const char* /*caller*/, const Orva_Settings* settings) {
    if (settings == nullptr || !On(&logstate::LogState::outputSettings)) return;
    CvLogLine("%s", "Orva_Settings structure:");
    for (Orva_Param key = 0; key < cvprmParam32Count; ++key) {
        if (Dumped(key)) OrvaDebugOutputSetting32(key, settings->data[key]);
    }
    for (Orva_ParamS32 key = 0; key < cvprmS32Count; ++key) {
        OrvaDebugOutputSettingS32(key, SignedWord(*settings, key));
    }
    for (Orva_Param64 key = 0; key < cvprm64Count; ++key) {
        OrvaDebugOutputSetting64(key, Word64(*settings, key));
    }
}

// Compares the first cvprmParam32Count words and prints the new value of each that differs. Dumped
// is not asked here, so a change in key 17 or 42 appears as the unknown-parameter text.
void OrvaDebugOutputChangedSettings(const char* /*caller*/, const Orva_Settings* previous,
                                    const Orva_Settings* current) {
    if (previous == nullptr || current == nullptr || !On(&logstate::LogState::outputSettings)) {
        return;
    }
    CvLogLine("%s", "Settings that changed:");
    bool changed = false;
    for (Orva_Param key = 0; key < cvprmParam32Count; ++key) {
        if (previous->data[key] == current->data[key]) continue;
        changed = true;
        OrvaDebugOutputSetting32(key, current->data[key]);
    }
    // "Nothing" depends on the comparison alone, not on whether a parameter line was written.
    if (!changed) CvLogLine("%s", "Nothing");
}

void OrvaDebugOutputFrame(const char* /*caller*/, const Orva_Frame* frame) {
    if (frame == nullptr || !On(&logstate::LogState::outputFrame)) return;
    CvLogLine("%s", "Orva_Frame structure:");
    // The address is printed in hexadecimal without a prefix; the pixels are not read.
    CvLogLine("pBuffer: %" PRIxPTR, reinterpret_cast<std::uintptr_t>(frame->pBuffer));
    CvLogLine("Buffer size: %" PRIu32, frame->bufferSize);
    CvLogLine("Format: %" PRIu32, frame->format);
    CvLogLine("Width: %" PRIu32, frame->width);
    CvLogLine("Height: %" PRIu32, frame->height);
    CvLogLine("Size: %" PRIu32, frame->size);
    // The cast makes the argument match %u whatever the field's own width.
    CvLogLine("Bit Depth: %u", static_cast<unsigned>(frame->bitDepth));
    CvLogLine("Frame Number: %u", static_cast<unsigned>(frame->frameNumber));
    CvLogLine("Bayer Pattern: %" PRIu32, frame->bayerPattern);
    CvLogLine("Error Code: %" PRIu32, frame->errorCode);
    CvLogLine("Time Stamp: %" PRIu32, frame->timeStamp);
}

void OrvaDebugOutputSparseTable(const char* /*caller*/, Orva_Param key, const std::uint32_t* values,
                                std::int32_t count) {
    const logstate::LogState& state = logstate::State();
    if (!On(&logstate::LogState::outputSparseTable) ||
        !(logstate::On(state.outputNestedCalls) || logstate::TraceDepth() <= 1)) {
        return;
    }
    CvLogLine("Sparse Table for %s:", Param32KeyText(key));
    // The heading is out by now, so a null list shows as a heading with nothing below it, as does
    // a count of zero or less.
    if (values == nullptr) return;
    for (std::int32_t i = 0; i < count; ++i) CvLogLine("%" PRIu32, values[i]);
}

}  // namespace CV
