/*
 * Finds a resource in a fixed table by number and type together and returns a view of the
 * program's own bytes, with nothing to free.
 */
#include "switcher/resources.h"

#include <iterator>

namespace orva::switcher {

// Defined in the file the build makes from resources/busy.gif.
extern const std::uint8_t kBusyGif[];
extern const std::size_t kBusyGifSize;

namespace {

struct Resource {
    int id;
    const char* type;
    const std::uint8_t* data;
    // Held by address because the size is defined in another source file.
    const std::size_t* size;
};

const Resource kResources[] = {
    {kBusyPicture, "GIF", kBusyGif, &kBusyGifSize},
};

}  // namespace

std::span<const std::uint8_t> FindResource(int id, std::string_view type) {
    for (const auto& r : kResources) {
        if (r.id == id && type == r.type) return {r.data, *r.size};
    }
    return {};
}

}  // namespace orva::switcher
