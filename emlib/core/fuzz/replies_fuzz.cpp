// Feeds arbitrary bytes to the decoders of the camera's replies: the first
// byte picks the reply (information, capabilities, diagnostics, subsystem
// name, debug reply, CCD geometry, camera-control memory, alphanumeric text,
// port state, shutter status), the rest is the
// reply, padded with zeros to the length the command asked for, as the
// device layer returns exactly that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emlib/core/records.h"
#include "emlib/params/params_internal.h"

using namespace orva::emlib::core;

namespace {

// A record between two guard blocks, so a write outside it shows.
template <typename T>
struct Guarded {
    std::uint8_t before[32];
    T value;
    std::uint8_t after[32];
    Guarded() {
        std::memset(before, 0xA5, sizeof before);
        std::memset(after, 0xA5, sizeof after);
    }
    void Check() const {
        for (std::uint8_t b : before)
            if (b != 0xA5) std::abort();
        for (std::uint8_t b : after)
            if (b != 0xA5) std::abort();
    }
};

void CheckModes(const ModeList& list) {
    if (list.count > static_cast<u32>(kMaxModes)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t which = data[0] % 10;
    std::vector<std::uint8_t> reply(data + 1, data + size);
    switch (which) {
        case 0: {
            reply.resize(kInfoReplyBytes);
            Guarded<CameraReads> reads;
            DecodeInfo(reply.data(), reads.value);
            reads.Check();
            if (std::memchr(reads.value.chipName, 0, sizeof reads.value.chipName) == nullptr)
                std::abort();
            break;
        }
        case 1: {
            reply.resize(kCapabilityReplyBytes);
            Guarded<CameraReads> reads;
            if (!reply.empty()) {
                reads.value.frameTransfer = reply[0] & 1;
                reads.value.mpp = reply[0] >> 6;
            }
            DecodeCapabilities(reply.data(), reads.value);
            reads.Check();
            CheckModes(reads.value.parallelModes);
            CheckModes(reads.value.timingModes);
            break;
        }
        case 2: {
            reply.resize(6);
            const u16 code = DecodeDiagnostics(reply.data());
            if (code != 0 && code != 1 && (code < 136 || code > 162)) std::abort();
            break;
        }
        case 3: {
            reply.resize(kSubsystemNameBytes);
            Guarded<char[kSubsystemNameBytes]> name;
            CopyReplyText(reply.data(), kSubsystemNameBytes, name.value);
            name.Check();
            break;
        }
        case 4: {
            // A debug reply of at most the text length + 10 bytes.
            const std::size_t n = reply.size() % 64;
            reply.resize(n);
            Guarded<char[64]> text;
            CopyReplyText(reply.data(), n, text.value);
            text.Check();
            break;
        }
        case 5: {
            reply.resize(10);
            Guarded<CameraRws> rws;
            DecodeGeometry(reply.data(), rws.value);
            rws.Check();
            break;
        }
        case 7: {
            // An alphanumeric serial or firmware text.
            reply.resize(orva::emlib::params::kAlphaReplyBytes);
            Guarded<char[orva::emlib::params::kAlphaReplyBytes + 1]> text;
            const u32 length = orva::emlib::params::DecodeAlphaText(reply.data(), text.value);
            text.Check();
            if (length >= orva::emlib::params::kAlphaReplyBytes || text.value[length] != '\0')
                std::abort();
            break;
        }
        case 8: {
            // A port's type and state.
            reply.resize(4);
            double state = -1.0;
            const bool known = orva::emlib::params::DecodePortState(reply.data(), state);
            if (known && (state < 0.0 || state > 65535.0)) std::abort();
            break;
        }
        case 9: {
            reply.resize(9);
            const i16 status = orva::emlib::params::DecodeShutterStatus(reply.data());
            if (status < 0 || status > 4) std::abort();
            break;
        }
        default: {
            reply.resize(3);
            const u16 memory = DecodeCcsMemory(reply.data());
            if (reply[0] <= 5 && memory != 8192) std::abort();
            break;
        }
    }
    return 0;
}
