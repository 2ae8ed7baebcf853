// The I/O control contract of the cameras' kernel driver: its device
// interface, request codes, request layouts and receive-slot layout.
#pragma once

#include <cstdint>

#include "platform/devio/guid.h"

namespace hal::kd {

inline constexpr orva::devio::Guid kCameraInterface{
    0xE262A0C7, 0xFD57, 0x44A1, {0xA9, 0xD3, 0x88, 0x06, 0x34, 0x9A, 0x39, 0xDA}};

enum Code : std::uint32_t {
    kInUse = 0x222096,
    kRead = 0x22207A,
    kWrite = 0x22A07C,
    kStartRequestLoop = 0x22A080,
    kArmNotification = 0x22A084,
    kRequestLoopRead = 0x22A08A,
    kStopRequestLoop = 0x22A08C,
    kNotificationEnds = 0x22A090,
    kAllocateBandwidth = 0x22A0A0,
    kFreeBandwidth = 0x22A0A4,
    kAllocateChannel = 0x22A0A8,
    kFreeChannel = 0x22A0AC,
    kAllocateResources = 0x22A0B0,
    kFreeResources = 0x22A0B4,
    kAttachBuffer = 0x22A0BA,
    kDetachBuffers = 0x22A0BC,
    kStartListening = 0x22A0C0,
    kStopListening = 0x22A0C4,
};

// HAL statuses of failed requests.
enum Failure : std::uint32_t {
    kReadFailed = 18,
    kStartListeningFailed = 18,
    kWriteFailed = 19,
    kBandwidthFailed = 24,
    kFreeBandwidthFailed = 25,
    kChannelFailed = 26,
    kFreeChannelFailed = 27,
    kInUseQueryFailed = 27,
    kResourcesFailed = 28,
    kFreeResourcesFailed = 29,
    kDetachBuffersFailed = 29,
    kStopListeningFailed = 31,
};

// Asynchronous request header: nine little-endian words; write data follows
// from byte 36 and a write request is 40 + data bytes long.
inline constexpr std::uint32_t kHeaderWords = 9;
inline constexpr std::uint32_t kHeaderBytes = kHeaderWords * 4;
inline constexpr std::uint32_t kRequestBytes = 40;
inline constexpr std::uint32_t kHeaderTemplate[kHeaderWords] = {0, 1, 0xFFC0, 0xFFFFFFFF, 0,
                                                                0, 0, 0, 0};
inline constexpr std::uint32_t kHeaderAddressWord = 4;
inline constexpr std::uint32_t kHeaderCountWord = 5;

// Fixed words of the allocation requests, passed through to the driver.
inline constexpr std::uint32_t kAllocationKind = 4;
inline constexpr std::uint32_t kResourceMode = 65;
inline constexpr std::uint32_t kResourceFlags = 61;

// Receive buffers: sixty of 30 slots; a slot holds the packet's data length
// at byte 2 and its payload from byte 4.
inline constexpr std::uint32_t kReceiveBuffers = 60;
inline constexpr std::uint32_t kSlotsPerBuffer = 30;
inline constexpr std::uint32_t kSlotLengthOffset = 2;
inline constexpr std::uint32_t kSlotHeaderBytes = 4;
inline constexpr std::uint32_t kMinPacketBytes = 8;
// Slot size over the payload bytes per packet.
inline constexpr std::uint32_t kSlotOverheadBytes = 16;

// Device paths are read into a buffer of this many characters.
inline constexpr std::uint32_t kDevicePathChars = 256;

inline constexpr std::uint32_t kStopWaitMillis = 5000;

}  // namespace hal::kd
