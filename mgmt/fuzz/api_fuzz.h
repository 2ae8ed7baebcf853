// The input layout of the API's fuzz target, shared with the program that
// writes its seed corpus: a sequence of calls, each a u8 call kind from Call
// followed by its arguments (api_fuzz.cpp decodes each kind).
//
// Arguments refer to the target's pools: handles (the real ones the opens
// returned, and stale ones after a close; a handle argument is a u8 that
// picks one of those, or with kMadeUp a u32 of the input's own), settings
// records (kSettingsSlots) and frame records (kFrameSlots) whose buffers the
// target allocates at exactly their size.
#pragma once

#include <cstdint>

namespace orva::mgmt::fuzz {

enum Call : std::uint8_t {
    kListCameras,        // u8 capacity (kNoList: null list), then u8: null count
    kOpenCamera,         // u8 listed camera (or kMadeUp + u32 id)
    kCloseCamera,        // handle
    kReadDefaults,       // handle, u8 settings slot
    kReadFromCam,        // handle, u8 settings slot
    kPreflight,          // handle, u8 settings slot
    kSendSettings,       // handle, u8 settings slot
    kTranslateSettings,  // handle, u8 settings slot
    kSetSettingsWord,    // u8 settings slot, u8 word (0 is the size word), u32 value
    kFillSettings,       // u8 settings slot, run of bytes over the record
    kSetParam,           // u8 kind (32, signed, 64), u8 settings slot, key, value
    kGetParam,           // u8 kind, u8 query (value, min, max, sparse, range), u8 slot, key
    kSparseTable,        // u8 kind, u8 settings slot, key, u8 capacity
    kIsSupported,        // u8 kind, handle, key
    kGetInfo,            // handle, key
    kGetStrings,         // handle, u8 size (serial), u8 size (model)
    kSizeFrame,          // u8 frame slot, u32 bytes (at most kMaxFrameBytes)
    kFitFrame,           // u8 frame slot, handle, i8 bytes more or less than the image
    kSetFrameFields,     // u8 frame slot, u32 format, u16 width, u16 height
    kQueueFrame,         // handle, u8 frame slot, u8 callback flags
    kQueueSettings,      // handle, u8 settings slot, u8 callback flags
    kSetStreaming,       // handle, u8 on
    kTrigger,            // handle
    kAbort,              // handle
    kGrabFrame,          // handle, u8 frame slot
    kAutoExpose,         // u8 kind (exposure, white balance), u8 slot, 4 x u16 region
    kPostProcess,        // handle, u8 settings slot, u8 in frame, u8 out frame
    kBayer,              // u8 kind (to RGB, zoom), u32 algorithm or factor, u8 in, u8 out
    kFormatHelpers,      // u32 format, u16 width, u16 height
    kFactoryAccess,      // handle, u32 type, u8 count, u32 check word
    kVersions,           // u8 which pointers are null
    kUnplugCallback,     // handle, u8 null callback
    kLoadDriver,
    kCallKinds,
};

inline constexpr std::uint8_t kMadeUp = 0xFF;
inline constexpr std::uint8_t kNoList = 0xFF;
inline constexpr std::uint32_t kSettingsSlots = 4;
inline constexpr std::uint32_t kFrameSlots = 4;
inline constexpr std::uint32_t kMaxFrameBytes = 8u << 20;

}  // namespace orva::mgmt::fuzz
