#include <array>
#include <utility>

#include "platform/devio/devio.h"
#include "platform/wdm/ntstatus.h"

namespace orva::devio {
namespace {

using namespace orva::wdm;

// The error numbers of the statuses drivers return, as the caller sees them.
constexpr std::array<std::pair<NTSTATUS, std::uint32_t>, 28> kStatusErrors{{
    {STATUS_UNSUCCESSFUL, 31},              // ERROR_GEN_FAILURE
    {STATUS_NOT_IMPLEMENTED, 1},            // ERROR_INVALID_FUNCTION
    {STATUS_INFO_LENGTH_MISMATCH, 24},      // ERROR_BAD_LENGTH
    {STATUS_ACCESS_VIOLATION, 998},         // ERROR_NOACCESS
    {STATUS_INVALID_HANDLE, 6},             // ERROR_INVALID_HANDLE
    {STATUS_INVALID_PARAMETER, 87},         // ERROR_INVALID_PARAMETER
    {STATUS_NO_SUCH_DEVICE, 2},             // ERROR_FILE_NOT_FOUND
    {STATUS_INVALID_DEVICE_REQUEST, 1},     // ERROR_INVALID_FUNCTION
    {STATUS_END_OF_FILE, 38},               // ERROR_HANDLE_EOF
    {STATUS_NO_MEMORY, 8},                  // ERROR_NOT_ENOUGH_MEMORY
    {STATUS_ACCESS_DENIED, 5},              // ERROR_ACCESS_DENIED
    {STATUS_BUFFER_TOO_SMALL, 122},         // ERROR_INSUFFICIENT_BUFFER
    {STATUS_OBJECT_TYPE_MISMATCH, 6},       // ERROR_INVALID_HANDLE
    {STATUS_OBJECT_NAME_NOT_FOUND, 2},      // ERROR_FILE_NOT_FOUND
    {STATUS_OBJECT_NAME_COLLISION, 183},    // ERROR_ALREADY_EXISTS
    {STATUS_DELETE_PENDING, 5},             // ERROR_ACCESS_DENIED
    {STATUS_SHARING_VIOLATION, 32},         // ERROR_SHARING_VIOLATION
    {STATUS_INSUFFICIENT_RESOURCES, 1450},  // ERROR_NO_SYSTEM_RESOURCES
    {STATUS_DEVICE_NOT_READY, 21},          // ERROR_NOT_READY
    {STATUS_IO_TIMEOUT, 1460},              // ERROR_TIMEOUT
    {STATUS_NOT_SUPPORTED, 50},             // ERROR_NOT_SUPPORTED
    {STATUS_INVALID_DEVICE_STATE, 22},      // ERROR_BAD_COMMAND
    {STATUS_CANCELLED, 995},                // ERROR_OPERATION_ABORTED
    {STATUS_FILE_CLOSED, 6},                // ERROR_INVALID_HANDLE
    {STATUS_DEVICE_REMOVED, 1617},          // ERROR_DEVICE_REMOVED
    {STATUS_BUFFER_OVERFLOW, 234},          // ERROR_MORE_DATA
    {STATUS_PENDING, 997},                  // ERROR_IO_PENDING
    {STATUS_NO_MORE_ENTRIES, 259},          // ERROR_NO_MORE_ITEMS
}};

constexpr std::uint32_t kUnknownStatusError = 317;  // ERROR_MR_MID_NOT_FOUND

}  // namespace

std::uint32_t ErrorFromStatus(std::int32_t status) {
    if (status == STATUS_PENDING) return 997;
    if (NT_SUCCESS(status)) return 0;  // success and informational (STATUS_TIMEOUT among them)
    for (const auto& [s, error] : kStatusErrors) {
        if (s == status) return error;
    }
    return kUnknownStatusError;
}

}  // namespace orva::devio
