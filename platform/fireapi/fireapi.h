// FireAPI: the IEEE 1394 kit's user-mode calls that the FireWire transport
// makes, with the records, signature words and result values it relies on.
//
// This is the suite's own stand-in: the calls run over the simulated buses
// of sim/fw1394 (see README.md). Product code includes only this header.
//
// Handles are 32-bit tokens; 0 is never a valid handle, a closed or unknown
// handle gives C1394_ERROR_INVALID_HANDLE and never a crash.
#pragma once

#include <cstdint>

using C1394Status = std::uint32_t;
using C1394Handle = std::uint32_t;

// --- results -------------------------------------------------------------------
inline constexpr C1394Status C1394_SUCCESS = 0;
inline constexpr C1394Status C1394_ERROR_NOT_INITIALIZED = 0xE0040001;
inline constexpr C1394Status C1394_ERROR_INVALID_PARAMETER = 0xE0040002;
inline constexpr C1394Status C1394_ERROR_INVALID_HANDLE = 0xE0040003;
inline constexpr C1394Status C1394_ERROR_ADAPTER_NOT_FOUND = 0xE0040004;
inline constexpr C1394Status C1394_ERROR_DEVICE_NOT_FOUND = 0xE0040005;
inline constexpr C1394Status C1394_ERROR_BAD_SIGNATURE = 0xE0040006;
inline constexpr C1394Status C1394_ERROR_NO_HARDWARE = 0xE0040007;  // the bus set-up could not be built
inline constexpr C1394Status C1394_ERROR_CHANNEL_NOT_CLAIMED = 0xE0040008;
// C1394OpenAdapter: the adapter was opened, but it was open already.
inline constexpr C1394Status C1394_ADAPTER_ALREADY_OPEN = 0xE0040250;
// C1394SetInformation with C1394_INFO_CLAIM_CHANNEL: a channel of the mask is taken.
inline constexpr C1394Status C1394_ERROR_CHANNEL_TAKEN = 0xE0040350;
// Asynchronous transactions.
inline constexpr C1394Status C1394_ERROR_NO_ACK = 0xE0041010;       // no node answers
inline constexpr C1394Status C1394_ERROR_BUSY = 0xE0041011;         // busy on every retry
inline constexpr C1394Status C1394_ERROR_ADDRESS = 0xE0041012;      // nothing at that address
inline constexpr C1394Status C1394_ERROR_TYPE = 0xE0041013;         // access refused (read-only, size)
inline constexpr C1394Status C1394_ERROR_DATA = 0xE0041014;
inline constexpr C1394Status C1394_ERROR_CONFLICT = 0xE0041015;
inline constexpr C1394Status C1394_ERROR_SHORT_REPLY = 0xE0041016;  // fewer bytes than asked arrived
inline constexpr C1394Status C1394_ERROR_TIMEOUT = 0xE0041017;      // acknowledged, never answered
// Completion status of an isochronous request.
inline constexpr C1394Status C1394_STATUS_PENDING = 0x00000103;          // still queued
inline constexpr C1394Status C1394_STATUS_CANCELLED = 0xE0041200;        // C1394IsochCancel
inline constexpr C1394Status C1394_STATUS_DEVICE_REMOVED = 0xE0041400;   // the device has left the bus
// C1394WaitForEvent: the time-out passed without a signal.
inline constexpr C1394Status C1394_WAIT_TIMEOUT = 0x00000102;

// --- classes, flags, codes ------------------------------------------------------
// C1394QueryInformation: 8-byte buffer whose first 16-bit word is the bus id
// (0x3FF, the local bus); answered with the 64-bit mask of present nodes.
inline constexpr std::uint32_t C1394_INFO_PRESENT_NODES = 0xA0002;
inline constexpr std::uint16_t C1394_LOCAL_BUS = 0x3FF;
// C1394SetInformation: claim the channels of a C1394ChannelClaim's mask.
inline constexpr std::uint32_t C1394_INFO_CLAIM_CHANNEL = 0x70001;
// C1394IsochCancel: cancel every queued request of the channel.
inline constexpr std::uint32_t C1394_CANCEL_ALL = 0x22000001;
// C1394GetMaxSpeedToNode.
inline constexpr std::uint32_t C1394_SPEED_S100 = 0;
inline constexpr std::uint32_t C1394_SPEED_S200 = 1;
inline constexpr std::uint32_t C1394_SPEED_S400 = 2;
inline constexpr std::uint32_t C1394_SPEED_S800 = 3;
inline constexpr std::uint32_t C1394_SPEED_NONE = 15;

// 1394 acknowledge and response codes of C1394ReadNode / C1394WriteNode's
// optional outputs (0xFF: none arrived).
inline constexpr std::uint8_t C1394_ACK_COMPLETE = 0x1;
inline constexpr std::uint8_t C1394_ACK_PENDING = 0x2;
inline constexpr std::uint8_t C1394_ACK_BUSY = 0x4;
inline constexpr std::uint8_t C1394_ACK_NONE = 0xFF;
inline constexpr std::uint8_t C1394_RCODE_COMPLETE = 0x0;
inline constexpr std::uint8_t C1394_RCODE_CONFLICT = 0x4;
inline constexpr std::uint8_t C1394_RCODE_DATA = 0x5;
inline constexpr std::uint8_t C1394_RCODE_TYPE = 0x6;
inline constexpr std::uint8_t C1394_RCODE_ADDRESS = 0x7;
inline constexpr std::uint8_t C1394_RCODE_NONE = 0xFF;

// --- records -----------------------------------------------------------------------
struct C1394AdapterId {
    std::uint8_t bytes[8];
};

// Receive-channel descriptor: 18 little-endian 32-bit words.
inline constexpr std::uint32_t C1394_CHANNEL_SIGNATURE = 0x18021972;
inline constexpr std::uint32_t C1394_CHANNEL_KIND_RECEIVE = 0x78787878;
inline constexpr std::uint32_t C1394_CHANNEL_FLAGS = 0x80000000;
// Largest packets-per-request the stand-in accepts.
inline constexpr std::uint32_t C1394_MAX_PACKETS_PER_REQUEST = 10000;
struct C1394ChannelDescriptor {
    std::uint32_t signature;          // C1394_CHANNEL_SIGNATURE
    std::uint32_t kind;               // C1394_CHANNEL_KIND_RECEIVE
    std::uint32_t flags;              // C1394_CHANNEL_FLAGS
    std::uint32_t packetsPerRequest;  // 1 .. C1394_MAX_PACKETS_PER_REQUEST
    std::uint32_t reserved[14];
};
static_assert(sizeof(C1394ChannelDescriptor) == 72);

// C1394SetInformation record of C1394_INFO_CLAIM_CHANNEL.
struct C1394ChannelClaim {
    C1394Handle channel;
    std::uint32_t reserved;
    std::uint64_t channelMask;  // bit k claims channel k
};
static_assert(sizeof(C1394ChannelClaim) == 16);

// Isochronous receive request. The caller owns it and its buffer; FireAPI
// writes status and packetsReceived. A request completes when it holds
// min(packets per request, bufferLength / slot size) packets, when it is
// cancelled, or when the device opened through the channel's adapter handle
// leaves the bus. Each packet fills one slot of slotQuadlets x 4 + 4 bytes:
// the isochronous header quadlet in big-endian order (data length in its
// upper 16 bits), then as much of the payload as the slot holds (the header
// keeps the packet's true length).
inline constexpr std::uint32_t C1394_REQUEST_SIGNATURE = 0x14041990;
inline constexpr std::uint32_t C1394_REQUEST_KIND_RECEIVE = 0x5555;
inline constexpr std::uint32_t C1394_REQUEST_MODE = 0x11;
inline constexpr std::uint16_t C1394_REQUEST_CYCLE_LIMIT = 2000;
inline constexpr std::uint32_t C1394_REQUEST_BUFFER_SIGNATURE = 0x55657585;
inline constexpr std::uint16_t C1394_REQUEST_HEADER_FORMAT = 8;
struct C1394IsochRequest {
    std::uint32_t signature;        // C1394_REQUEST_SIGNATURE
    std::uint32_t kind;             // C1394_REQUEST_KIND_RECEIVE
    std::uint32_t status;           // written by FireAPI
    std::uint32_t reserved0[8];
    std::uint32_t mode;             // C1394_REQUEST_MODE
    std::uint32_t reserved1;
    std::uint16_t cycleLimit;       // C1394_REQUEST_CYCLE_LIMIT
    std::uint16_t reserved2;
    std::uint32_t reserved3;
    std::uint32_t bufferSignature;  // C1394_REQUEST_BUFFER_SIGNATURE
    void* buffer;
    std::uint32_t bufferLength;     // bytes
    std::uint16_t slotQuadlets;     // quadlets per packet slot, less the header quadlet
    std::uint16_t headerFormat;     // C1394_REQUEST_HEADER_FORMAT
    std::uint8_t reserved4;
    std::uint8_t tag;               // isochronous tag (not used for filtering)
    std::uint8_t channel;           // the claimed channel to receive
    std::uint8_t reserved5;
    std::uint32_t packetsReceived;  // written by FireAPI
    std::uint32_t reserved6[10];
};

// --- calls ------------------------------------------------------------------------------
extern "C" {

C1394Status C1394Initialize(void);
// Ends the process's use of FireAPI: later calls that need it fail with
// C1394_ERROR_NOT_INITIALIZED until the next C1394Initialize. Open handles
// stay usable until they are closed.
C1394Status C1394Terminate(void);

// Fills up to capacity adapter ids; returns the number filled in.
std::uint32_t C1394GetAdapters(C1394AdapterId* adapters, std::uint32_t capacity);
C1394Status C1394OpenAdapter(const C1394AdapterId* id, std::uint32_t flags, C1394Handle* adapter);
// Also closes the channels and devices opened through the adapter handle.
C1394Status C1394CloseAdapter(C1394Handle adapter);

C1394Status C1394QueryInformation(C1394Handle adapter, std::uint32_t infoClass, void* buffer,
                                  std::uint32_t bufferBytes, std::uint32_t* bytesReturned, std::uint32_t flags);
C1394Status C1394SetInformation(C1394Handle adapter, std::uint32_t infoClass, const void* buffer,
                                std::uint32_t bufferBytes);

// nodeAddress: 0xFFC0 | node (the local bus); offset = (offsetHigh << 32) | offsetLow.
// Buffers are in bus byte order. ackCode and responseCode may be null.
C1394Status C1394ReadNode(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t offsetLow,
                          std::uint16_t offsetHigh, std::uint32_t byteCount, void* buffer, std::uint8_t* ackCode,
                          std::uint8_t* responseCode);
C1394Status C1394WriteNode(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t offsetLow,
                           std::uint16_t offsetHigh, std::uint32_t byteCount, const void* buffer,
                           std::uint8_t* ackCode, std::uint8_t* responseCode);
// One of the C1394_SPEED_ codes.
std::uint32_t C1394GetMaxSpeedToNode(C1394Handle adapter, std::uint16_t nodeAddress);

// uniqueId: the 8 bytes of the node's configuration ROM at 0xFFFF F000040C.
C1394Status C1394OpenDevice(C1394Handle adapter, const std::uint8_t* uniqueId, C1394Handle* device);
C1394Status C1394CloseDevice(C1394Handle device);

C1394Status C1394OpenAdapterChannel(C1394Handle adapter, C1394Handle* channel, C1394Handle* completionEvent,
                                    std::uint32_t flags, const C1394ChannelDescriptor* descriptor);
C1394Status C1394CloseAdapterChannel(C1394Handle adapter, C1394Handle channel);
C1394Status C1394IsochQueue(C1394Handle adapter, C1394Handle channel, C1394IsochRequest* const* requests,
                            std::uint32_t count);
// The oldest completed request, or null when none is waiting.
C1394IsochRequest* C1394GetNextCompleteRequest(C1394Handle channel);
C1394Status C1394IsochCancel(C1394Handle adapter, C1394Handle channel, std::uint32_t flags, std::uint32_t reserved);

// The completion event of a channel (auto-reset): C1394_SUCCESS when it was
// signalled (the signal is consumed), C1394_WAIT_TIMEOUT after timeoutMillis
// on the process clock (platform/sys/clock.h).
C1394Status C1394WaitForEvent(C1394Handle event, std::uint32_t timeoutMillis);
C1394Status C1394SignalEvent(C1394Handle event);

}  // extern "C"
