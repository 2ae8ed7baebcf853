/*
 * Combines the table entries for words 1 and 2 into one set of options; later words are ignored.
 */
#include "switcher/options.h"

namespace orva::switcher {

std::optional<Options> ReadOptions(const std::vector<std::string>& words) {
    // Word 0 is the program's path, so an option needs two words.
    if (words.size() < 2) return std::nullopt;
    Options options;
    const ActionEntry* action = nullptr;
    for (const auto& a : kActions) {
        if (words[1] == a.word) action = &a;
    }
    if (action == nullptr) return std::nullopt;
    options.action = action->action;
    options.progressText = action->progressText;
    if (words.size() > 2) {
        for (const auto& m : kModifiers) {
            // An unknown modifier is no error: the defaults stay.
            if (words[2] != m.word) continue;
            options.modifier = m.modifier;
            if (m.progressText != nullptr) options.progressText = m.progressText;
        }
    }
    return options;
}

}  // namespace orva::switcher
