// Writes the seed corpus of the API's fuzz target: recorded call sequences of
// an application (open, settings, information, parameters, queued and
// grabbed frames, colour conversion) and of one that keeps using a closed or
// made-up handle.
#include <cstdint>

#include "childdriver/orva_api.h"
#include "common/testing/fuzz_input.h"
#include "common/testing/fuzz_seeds.h"
#include "mgmt/fuzz/api_fuzz.h"

namespace {

using namespace orva::mgmt::fuzz;
using orva::testing::FuzzInputWriter;

constexpr std::uint8_t kFirst = 0;  // the first handle an open returned, slot 0, frame 0

// Every sequence that needs a camera starts with these three calls, and its later arguments rely
// on them: handle pick 0 is the camera opened here, and settings slot 0 receives its defaults. The
// writer is returned by value, so each seed extends its own.
FuzzInputWriter Opened() {
    FuzzInputWriter w;
    w.U8(kListCameras).U8(8).Bool(false);
    w.U8(kOpenCamera).U8(0);
    w.U8(kReadDefaults).U8(kFirst).U8(0);
    return w;
}

std::vector<std::uint8_t> Settings() {
    FuzzInputWriter w = Opened();
    w.U8(kPreflight).U8(kFirst).U8(0);
    w.U8(kSendSettings).U8(kFirst).U8(0);
    w.U8(kReadFromCam).U8(kFirst).U8(1);
    w.U8(kTranslateSettings).U8(kFirst).U8(1);
    for (std::uint8_t key = 0; key < cvinfCount; ++key)
        w.U8(kGetInfo).U8(kFirst).U8(key).Bool(false);
    w.U8(kGetStrings).U8(kFirst).U8(32).U8(4);
    w.U8(kIsSupported).U8(0).U8(kFirst).U8(cvprmImageFormat);
    w.U8(kCloseCamera).U8(kFirst);
    return w.Data();
}

std::vector<std::uint8_t> Params() {
    FuzzInputWriter w = Opened();
    // Three calls per key, 141 in all, each on the 32-bit kind and slot 0: query 0 asks for the
    // value, query 2 for the maximum, and the sparse table call has a capacity of 16.
    for (std::uint8_t key = 0; key < 47; ++key) {
        w.U8(kGetParam).U8(0).U8(0).U8(0).U8(key);
        w.U8(kGetParam).U8(0).U8(2).U8(0).U8(key);
        w.U8(kSparseTable).U8(0).U8(0).U8(key).U8(16);
    }
    // The value is written as 64 bits whatever the kind: kind 0 here is the 32-bit setter, kind 2
    // below the 64-bit one. Both edit slot 0, the record the closing preflight uses.
    w.U8(kSetParam).U8(0).U8(0).U8(cvprmImageFormat).U64(cvfmtMono8);
    w.U8(kSetParam).U8(2).U8(0).U8(cvprm64Exposure).U64(2000000);
    w.U8(kGetParam).U8(1).U8(0).U8(0).U8(0);
    w.U8(kPreflight).U8(kFirst).U8(0);
    return w.Data();
}

std::vector<std::uint8_t> Streaming() {
    FuzzInputWriter w = Opened();
    w.U8(kFitFrame).U8(0).U8(kFirst).U8(0);
    w.U8(kFitFrame).U8(1).U8(kFirst).U8(0);
    w.U8(kFitFrame).U8(2).U8(kFirst).U8(0xFF);  // one byte short
    // The frames and the settings are queued before streaming starts, with the settings between
    // the first and second frame, and the undersized frame goes last.
    w.U8(kQueueFrame).U8(kFirst).U8(0).U8(Orva_FrameDoneFlag);
    w.U8(kQueueSettings).U8(kFirst).U8(0).U8(0);
    w.U8(kQueueFrame).U8(kFirst).U8(1).U8(Orva_FrameDoneFlag | Orva_ExposeDoneFlag);
    w.U8(kQueueFrame).U8(kFirst).U8(2).U8(0);
    w.U8(kSetStreaming).U8(kFirst).U8(1);
    w.U8(kTrigger).U8(kFirst);
    w.U8(kAbort).U8(kFirst);
    w.U8(kSetStreaming).U8(kFirst).U8(0);
    return w.Data();
}

std::vector<std::uint8_t> Grab() {
    FuzzInputWriter w = Opened();
    w.U8(kFitFrame).U8(0).U8(kFirst).U8(0);
    w.U8(kGrabFrame).U8(kFirst).U8(0);
    w.U8(kPostProcess).U8(kFirst).U8(0).U8(0).U8(1);
    return w.Data();
}

std::vector<std::uint8_t> Stale() {
    FuzzInputWriter w = Opened();
    w.U8(kCloseCamera).U8(kFirst);
    w.U8(kGetInfo).U8(kFirst).U8(cvinfSerialNumber).Bool(false);
    w.U8(kReadDefaults).U8(kFirst).U8(1);
    w.U8(kSendSettings).U8(kFirst).U8(0);  // a record stamped with the closed handle
    w.U8(kQueueFrame).U8(kMadeUp).U32(0x12345678).U8(0).U8(1);
    w.U8(kGetStrings).U8(kMadeUp).U32(0).U8(8).U8(8);
    // Listed ids carry their child's number, 1 to 3, in the top four bits; this one carries 7,
    // which names no child.
    w.U8(kOpenCamera).U8(kMadeUp).U32(0x70000001);
    // The argument is a mask of null pointers: 0x1F sets its five low bits, and the 0 that follows
    // leaves every pointer in place.
    w.U8(kVersions).U8(0x1F);
    w.U8(kVersions).U8(0);
    return w.Data();
}

std::vector<std::uint8_t> Colour() {
    FuzzInputWriter w;
    // No camera is opened, as these calls take no handle. Both frames are 8 by 8 pixels: 64 bytes
    // at one byte per pixel, 192 at three.
    w.U8(kSizeFrame).U8(0).U32(64);
    w.U8(kSetFrameFields).U8(0).U32(cvfmtBayer8).U16(8).U16(8);
    w.U8(kSizeFrame).U8(1).U32(192);
    w.U8(kSetFrameFields).U8(1).U32(cvfmtRgb24).U16(8).U16(8);
    for (std::uint8_t algorithm = 0; algorithm < 3; ++algorithm) {
        w.U8(kBayer).Bool(false).U8(0).U8(algorithm).U8(0).U8(1);
    }
    w.U8(kBayer).Bool(true).U8(0).U8(2).U8(0).U8(1);
    w.U8(kFormatHelpers).U32(cvfmtRgb48).U16(640).U16(480);
    return w.Data();
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    orva::testing::WriteSeed(folder, "settings-and-info", Settings());
    orva::testing::WriteSeed(folder, "parameters", Params());
    orva::testing::WriteSeed(folder, "queue-and-stream", Streaming());
    orva::testing::WriteSeed(folder, "grab", Grab());
    orva::testing::WriteSeed(folder, "stale-and-made-up-handles", Stale());
    orva::testing::WriteSeed(folder, "colour", Colour());
    return 0;
}
