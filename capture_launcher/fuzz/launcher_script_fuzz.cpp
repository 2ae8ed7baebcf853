// The launcher's script reader over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture_launcher/script.h"

// Parses the input as a script, then hands the last argument of each step to ButtonId. Steps read
// before a syntax error stay in the list, so they are tried too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<orva::launcher::ScriptStep> steps;
    std::string error;
    orva::launcher::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), steps,
                                error);
    for (const auto& step : steps) {
        if (!step.args.empty()) orva::launcher::ButtonId(step.args.back());
    }
    return 0;
}
