// The route of platform/devio's calls to driver stacks on platform/wdm
// (handles of the calling thread's simulated process). Internal to devio.
#pragma once

#include <string>

#include "platform/devio/devio.h"

namespace orva::devio {

bool IsStackHandle(Handle handle);
Handle OpenStack(const std::string& path, std::uint32_t access, std::uint32_t share,
                 std::uint32_t flags);
bool CloseStackHandle(Handle handle);
bool StackControl(Handle handle, std::uint32_t code, const void* input, std::uint32_t inputSize,
                  void* output, std::uint32_t outputSize, std::uint32_t* bytesReturned,
                  Overlapped* overlapped);
bool StackResult(Overlapped& overlapped, std::uint32_t* bytes, bool wait);
bool StackDone(const Overlapped& overlapped);
bool CancelStackIo(Handle handle);
// ReadFile and WriteFile on a DeviceDriver interface.
bool DriverReadWrite(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* bytes,
                     bool write);

}  // namespace orva::devio
