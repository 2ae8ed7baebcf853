// The switcher's command line split into words: blanks, tabs, carriage
// returns and line feeds separate words; a double quote opens or closes a
// quoted run in which they belong to the word; the quotes themselves are
// dropped; there is no escape character. Word 0 is the program's own path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orva::switcher {

std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace orva::switcher
