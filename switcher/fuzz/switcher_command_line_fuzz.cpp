// The switcher's command line: split and read as options, as a run does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "switcher/command_line.h"
#include "switcher/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto words = orva::switcher::SplitCommandLine(line);
    (void)orva::switcher::ReadOptions(words);
    return 0;
}
