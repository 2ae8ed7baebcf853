// The command line: splitting by the quoting rule, and the options read from
// words 1 and 2.
#include "switcher/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/process/process.h"
#include "switcher/options.h"

namespace orva::switcher {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Each row gives a line and its exact words. Blanks separate words only outside quotes, and a
// quote switches quoting on or off without ending the word, so "/load"ub gives the one word
// /loadub. An empty quoted pair still counts as a word.
TEST(CommandLine, SplitsByBlanksAndQuotedRuns) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t\r\n ", {}},
        {"Tolvane.exe", {"Tolvane.exe"}},
        {"a /loadub  /onlycheck", {"a", "/loadub", "/onlycheck"}},
        {"a\t/loadub\r/x\ny", {"a", "/loadub", "/x", "y"}},
        {"\"C:\\Program Files\\T.exe\" /loadub", {"C:\\Program Files\\T.exe", "/loadub"}},
        {"a \"/load\"ub", {"a", "/loadub"}},
        {"a /loadub \"/onlycheck\"", {"a", "/loadub", "/onlycheck"}},
        {"a \"\" b", {"a", "", "b"}},
        {"a \"b c", {"a", "b c"}},            // an unclosed run goes to the end
        {"a b\"\"c", {"a", "bc"}},            // quotes are dropped inside a word
        {"a \\\"b c\\\"", {"a", "\\b c\\"}},  // no escape character
        {"a \"x\ty\"", {"a", "x\ty"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(SplitCommandLine(c.line), ElementsAreArray(c.words)) << c.line;
    }
}

// A line joined from words by the process's quoting rule splits back into
// them, whatever the words hold (quotes aside, which no rule can carry).
TEST(CommandLine, JoinedWordsSplitBackForGeneratedWords) {
    // The fixed seed gives the same words in each run, so a failing round can be repeated.
    std::mt19937 random(20261217);
    // Four of the ten characters are blanks, which makes words that need quoting common. An array
    // of single characters has no terminator, so sizeof counts exactly the characters to choose
    // from.
    const char alphabet[] = {'a', '/', ' ', '\t', '\r', '\n', '\\', 'Z', '.', '-'};
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> words(1 + random() % 5);
        for (auto& w : words) {
            // Lengths run from 0 to 5. An empty word has to come back as an empty word and not
            // vanish between two blanks.
            const std::size_t length = random() % 6;
            for (std::size_t i = 0; i < length; ++i) w += alphabet[random() % sizeof alphabet];
        }
        const std::string line = process::JoinCommandLine(words);
        EXPECT_THAT(SplitCommandLine(line), ElementsAreArray(words)) << line;
        // Arbitrary bytes split without harm.
        std::string noise(random() % 40, '\0');
        // These bytes can include quotes and zeros, which the alphabet leaves out. The result is
        // not compared; the calls only have to return.
        for (char& ch : noise) ch = static_cast<char>(random());
        (void)ReadOptions(SplitCommandLine(noise));
    }
}

// Options are compared after splitting, so a partly quoted /loadub is accepted while other case,
// joined words or swapped order are refused. An unknown second word leaves the modifier at None,
// and /remove replaces the text of whichever action it follows.
TEST(Options, WordsOneAndTwoAreComparedExactly) {
    struct Case {
        const char* line;
        bool valid;
        Action action;
        Modifier modifier;
        const char* text;
    } cases[] = {
        {"T", false, {}, {}, nullptr},
        {"T /LOADUB", false, {}, {}, nullptr},
        {"T /loadub/onlycheck", false, {}, {}, nullptr},
        {"T /onlycheck /loadub", false, {}, {}, nullptr},
        {"T /loadub", true, Action::Load, Modifier::None, "Loading Corvanta FireWire driver..."},
        {"T \"/load\"ub /onlycheck", true, Action::Load, Modifier::OnlyCheck,
         "Loading Corvanta FireWire driver..."},
        {"T /unloadub /always", true, Action::Unload, Modifier::Always,
         "Unloading Corvanta FireWire driver..."},
        {"T /unloadub /remove", true, Action::Unload, Modifier::Remove,
         "Removing old Corvanta FireWire driver..."},
        {"T /loadub /remove", true, Action::Load, Modifier::Remove,
         "Removing old Corvanta FireWire driver..."},
        {"T /finishinstall", true, Action::FinishInstall, Modifier::None,
         "Finishing Corvanta FireWire driver installation..."},
        {"T /finishinstall_relaunched /bogus", true, Action::FinishInstallRelaunched,
         Modifier::None, "Finishing Corvanta FireWire driver installation..."},
        {"T /loadub /ONLYCHECK", true, Action::Load, Modifier::None,
         "Loading Corvanta FireWire driver..."},
        {"T /loadub /bogus /onlycheck", true, Action::Load, Modifier::None,
         "Loading Corvanta FireWire driver..."},
    };
    for (const auto& c : cases) {
        const auto o = ReadOptions(SplitCommandLine(c.line));
        ASSERT_EQ(o.has_value(), c.valid) << c.line;
        // Refused rows stop here: they have no options to look into, and their null text must not
        // be compared with a string.
        if (!o) continue;
        EXPECT_EQ(o->action, c.action) << c.line;
        EXPECT_EQ(o->modifier, c.modifier) << c.line;
        EXPECT_EQ(o->progressText, c.text) << c.line;
    }
}

}  // namespace
}  // namespace orva::switcher
