// The operations of the FireAPI transport on one connection record. The
// transport object (fireapi_transport.h) finds the record behind a HALCamera
// and calls these.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "childdriver/hal/fireapi_connection.h"
#include "childdriver/hal/hal_transport.h"

namespace hal::fireapi {

// ---- Listing (fireapi_listing.cpp) --------------------------------------------

// Makes a new, empty connection record that lives until the process ends.
using NewConnection = std::function<FireApiConnection&()>;

// Lists the maker's cameras on every adapter: at most maxCount records, each
// connected and disconnected once to see whether another process holds it and
// to read its model quadlet (at modelAddress, else at altModelAddress; none
// when modelAddress is 0). A camera held elsewhere stays in the list with
// inUseElsewhere 1.
HALStatus ListCameras(std::uint32_t modelAddress, std::uint32_t altModelAddress, std::uint32_t maxCount,
                      const NewConnection& newConnection, std::vector<HALCamera>& out);

// ---- Connection (fireapi_connect.cpp) ---------------------------------------------

// Opens the adapter, claims the camera in the table of cameras in use
// (HAL_ERR_IN_USE when a running process holds it), opens the device and an
// isochronous channel and claims the lowest free bus channel.
HALStatus Connect(FireApiConnection& c, const ConnectCallbacks& callbacks);
// Ends streaming if it still runs, releases the requests, closes the channel,
// the device and the adapter and gives the camera's pair back.
HALStatus Disconnect(FireApiConnection& c);

// ---- Registers and speeds (fireapi_registers.cpp) ----------------------------------

HALStatus ReadData(const FireApiConnection& c, std::uint32_t address, std::uint32_t* quadlets,
                   std::uint32_t count);
HALStatus WriteData(const FireApiConnection& c, std::uint32_t address, const std::uint32_t* quadlets,
                    std::uint32_t count);
HALStatus FastestPacketSize(const FireApiConnection& c, std::uint16_t& bytes);
HALStatus ConnectionSpeed(const FireApiConnection& c, std::uint16_t& megabits);

// ---- Receive path (fireapi_receive.cpp) ------------------------------------------------

// Builds the ten requests for packets of payloadBytes; slotBytes gets the
// slot size payload + 12.
HALStatus PrepareRequests(FireApiConnection& c, std::uint16_t payloadBytes, std::uint16_t isochTag,
                          std::uint32_t& slotBytes);
HALStatus StartStreaming(FireApiConnection& c, std::uint32_t streamControlAddress,
                         std::uint16_t streamingVersion);
HALStatus StopStreaming(FireApiConnection& c, std::uint32_t streamControlAddress);
// Clears the streaming flag, wakes the completion thread and waits for its end.
void EndCompletionThread(FireApiConnection& c);
// Cancels every queued request and takes the completed ones (lock held).
void CancelRequestsLocked(FireApiConnection& c);
HALStatus WaitForFrame(FireApiConnection& c);
HALStatus StopWaitingForFrame(FireApiConnection& c);

}  // namespace hal::fireapi
