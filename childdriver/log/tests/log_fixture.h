// A debug log started from a temporary registry, on a virtual clock, with
// the debugger output captured.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "childdriver/log/cv_log.h"
#include "common/testing/temp_dir.h"
#include "platform/debug_output/debug_output.h"
#include "platform/registry/registry.h"
#include "platform/sys/clock.h"

namespace orva::logtest {

inline constexpr const char* kKeyPath = "SOFTWARE\\Corvanta\\Orva";
// Every record written while the virtual clock stands at the start time.
inline constexpr const char* kPrefix = "00:00.000 ";

struct Switches {
    bool enabled = false;
    bool settings = false;
    bool getInfo = false;
    bool frame = false;
    bool sparseTable = false;
    bool nestedCalls = false;
    bool toFile = false;
    std::string path = {};
};

class LogTest : public ::testing::Test {
public:
    void TearDown() override {
        // Leave the process-wide log switched off for the next test.
        WriteSwitches(Switches{});
        CV::CvLogOpen();
        CV::CvLogClose();
    }

    // Writes every switch and the path to the registry.
    void WriteSwitches(const Switches& s) {
        SetDword("outputEnabled", s.enabled);
        SetDword("outputSettings", s.settings);
        SetDword("outputGetInfo", s.getInfo);
        SetDword("outputFrame", s.frame);
        SetDword("outputSparseTable", s.sparseTable);
        SetDword("outputNestedCalls", s.nestedCalls);
        SetDword("outputToFile", s.toFile);
        ASSERT_EQ(Key().SetString("outputFilePath", s.path), reg::Status::Ok);
    }

    // Writes the switches and starts the log; forgets earlier debugger messages.
    void Start(const Switches& s) {
        WriteSwitches(s);
        CV::CvLogOpen();
        debugger.Clear();
    }

    void SetDword(const char* name, std::uint32_t value) {
        ASSERT_EQ(Key().SetDword(name, value), reg::Status::Ok);
    }

    reg::Key Key() {
        reg::Key key;
        EXPECT_EQ(reg::Key::Create(reg::Hive::LocalMachine, kKeyPath, key), reg::Status::Ok);
        return key;
    }

    std::vector<std::string> Messages() const { return debugger.Messages(); }

    // Every message, the common prefix removed (a message without it is kept whole).
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const std::string& m : debugger.Messages()) {
            out.push_back(m.rfind(kPrefix, 0) == 0 ? m.substr(std::string(kPrefix).size()) : m);
        }
        return out;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    testing::TempDir dir;
    reg::ScopedStore store{dir.File("registry.reg")};
    sys::VirtualClock clock{0, 1'700'000'000'000'000};
    sys::ScopedClock scopedClock{clock};
    dbgout::ScopedCapture debugger;
};

}  // namespace orva::logtest
