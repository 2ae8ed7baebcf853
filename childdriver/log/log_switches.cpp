// Reading the log's switches from the registry.
#include <cstdint>
#include <string>

#include "childdriver/log/line_buffer.h"
#include "childdriver/log/log_state.h"
#include "platform/registry/registry.h"

namespace CV::logstate {
namespace {

constexpr const char* kKeyPath = "SOFTWARE\\Corvanta\\Orva";
constexpr const char* kPathValue = "outputFilePath";

struct SwitchValue {
    const char* name;
    std::atomic<bool> LogState::*flag;
};

constexpr SwitchValue kSwitchValues[] = {
    {"outputEnabled", &LogState::outputEnabled},
    {"outputSettings", &LogState::outputSettings},
    {"outputGetInfo", &LogState::outputGetInfo},
    {"outputFrame", &LogState::outputFrame},
    {"outputSparseTable", &LogState::outputSparseTable},
    {"outputNestedCalls", &LogState::outputNestedCalls},
    {"outputToFile", &LogState::outputToFile},
};

}  // namespace

void ReadSwitches(LogState& state) {
    orva::reg::Key key;
    if (orva::reg::Key::Open(orva::reg::Hive::LocalMachine, kKeyPath, key) !=
        orva::reg::Status::Ok) {
        return;
    }
    for (const SwitchValue& value : kSwitchValues) {
        std::uint32_t dword = 0;
        if (key.QueryDword(value.name, dword) == orva::reg::Status::Ok) {
            (state.*value.flag).store(dword != 0, std::memory_order_relaxed);
        }
    }
    // The path has room for 1024 bytes with its terminating zero; a longer
    // value does not fit and counts as unreadable.
    std::string path;
    if (key.QueryString(kPathValue, path) == orva::reg::Status::Ok &&
        path.size() < LineBuffer::kCapacity) {
        state.filePath = path;
    }
}

}  // namespace CV::logstate
