// A machine file as the device-installation stand-in reads it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "sim/devtree/device_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    orva::sim::devtree::DeviceTree tree;
    // Any bytes are a legal input: a rejected text ends the run, while an accepted one must also
    // survive being written out again and queried.
    if (tree.Load(in)) {
        std::ostringstream out;
        tree.Save(out);
        (void)tree.PresentOfClass(orva::sim::devtree::kFireApiClass);
    }
    return 0;
}
