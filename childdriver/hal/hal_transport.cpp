#include "childdriver/hal/hal_transport.h"

#include <atomic>

namespace hal {
namespace {

// Constant-initialised, so registrations from static objects of any
// translation unit find it ready.
std::atomic<Transport*> gTransports[kTransportCount] = {};

}  // namespace

Transport* RegisterTransport(std::uint32_t word, Transport* transport) {
    if (word >= kTransportCount) return nullptr;
    return gTransports[word].exchange(transport);
}

Transport* TransportFor(std::uint32_t word) {
    return word < kTransportCount ? gTransports[word].load() : nullptr;
}

}  // namespace hal
