/*
 * Splits the line in one pass, with one flag for an open quote and one for a begun word.
 */
#include "switcher/command_line.h"

namespace orva::switcher {
namespace {

bool Separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // a word has begun (a quote begins one, even an empty one)
    bool quoted = false;
    for (char c : line) {
        // For example, x"a b"y gives the single word xa by.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (Separator(c) && !quoted) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied before the next word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The end of the line also closes a word whose quote is still open.
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace orva::switcher
