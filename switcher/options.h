// The switcher's options: words 1 and 2 of the command line, compared exactly,
// and the progress text they set.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orva::switcher {

enum class Action { Load, Unload, FinishInstall, FinishInstallRelaunched };
enum class Modifier { None, OnlyCheck, Always, Remove };

struct Options {
    Action action = Action::Load;
    Modifier modifier = Modifier::None;
    std::string progressText;

    bool Load() const { return action == Action::Load; }
    bool OnlyCheck() const { return modifier == Modifier::OnlyCheck; }
    bool Always() const { return modifier == Modifier::Always; }
    bool Remove() const { return modifier == Modifier::Remove; }
};

struct ActionEntry {
    const char* word;
    Action action;
    const char* progressText;
};

inline constexpr ActionEntry kActions[] = {
    {"/loadub", Action::Load, "Loading Corvanta FireWire driver..."},
    {"/unloadub", Action::Unload, "Unloading Corvanta FireWire driver..."},
    {"/finishinstall", Action::FinishInstall, "Finishing Corvanta FireWire driver installation..."},
    {"/finishinstall_relaunched", Action::FinishInstallRelaunched,
     "Finishing Corvanta FireWire driver installation..."},
};

struct ModifierEntry {
    const char* word;
    Modifier modifier;
    const char* progressText;  // replaces the action's text; null keeps it
};

inline constexpr ModifierEntry kModifiers[] = {
    {"/onlycheck", Modifier::OnlyCheck, nullptr},
    {"/always", Modifier::Always, nullptr},
    {"/remove", Modifier::Remove, "Removing old Corvanta FireWire driver..."},
};

// The options of the split command line (word 0 is the program); nothing when
// word 1 is missing or no action. A word 2 that is no modifier and any further
// words are ignored.
std::optional<Options> ReadOptions(const std::vector<std::string>& words);

// The word that starts the elevated copy of a finishing run.
inline constexpr const char* kRelaunchedWord = "/finishinstall_relaunched";

}  // namespace orva::switcher
