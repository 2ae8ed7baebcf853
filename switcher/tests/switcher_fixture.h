// Runs the switcher in-process on a simulated machine: an installed device
// tree, the common program files folder with the INF files, a virtual clock
// that moves while the run waits, a private lock namespace, the debugger
// output captured and a progress framework that records its dialogs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/temp_dir.h"
#include "common/testing/virtual_time.h"
#include "platform/debug_output/debug_output.h"
#include "platform/devinst/devinst.h"
#include "platform/shm/cross_process_lock.h"
#include "platform/shm/process_identity.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/clock.h"
#include "platform/sys/known_folders.h"
#include "platform/sys/os_facts.h"
#include "sim/devtree/device_tree.h"
#include "switcher/device_lists.h"
#include "switcher/switcher.h"

namespace orva::switcher::testing {

namespace dt = orva::sim::devtree;

// A progress framework that records each dialog: its text, whether its
// window ran, and whether the lock was still held when it had ended. A window
// closed before its thread marked it shown never runs (the work was quicker).
class RecordingUi final : public ProgressUi {
public:
    struct Record {
        std::string text;
        bool ran = false;
        bool closed = false;
        bool lockHeldAtClose = false;
    };

    bool initialiseOk = true;

    bool Initialise() override { return initialiseOk; }
    std::unique_ptr<ProgressDialogHost> CreateDialog() override {
        return std::make_unique<Dialog>(*this);
    }
    std::vector<Record> Records() const {
        sys::CheckedLock lock(mutex_);
        return records_;
    }

private:
    class Dialog final : public ProgressDialogHost {
    public:
        explicit Dialog(RecordingUi& ui) : ui_(ui) {}
        void Starting(const std::string& text) override {
            sys::CheckedLock lock(ui_.mutex_);
            index_ = ui_.records_.size();
            ui_.records_.push_back({text, false, false, false});
        }
        void RunModal(const std::string&) override {
            {
                sys::CheckedLock lock(ui_.mutex_);
                ui_.records_[index_].ran = true;
            }
            closed_.Wait();
        }
        void SendClose() override { closed_.Set(); }
        void Ended() override {
            shm::CrossProcessLock lock;
            const bool held =
                shm::CrossProcessLock::Open(kLockName, lock) && lock.Holder() == shm::SelfToken();
            sys::CheckedLock guard(ui_.mutex_);
            ui_.records_[index_].closed = true;
            ui_.records_[index_].lockHeldAtClose = held;
        }

    private:
        RecordingUi& ui_;
        std::size_t index_ = 0;
        sys::Event closed_{sys::Event::Mode::ManualReset, false};
    };

    mutable sys::CheckedMutex mutex_;
    std::vector<Record> records_ GUARDED_BY(mutex_);
};

inline sys::OsFacts Os(std::uint32_t major, std::uint32_t minor, bool elevated = true) {
    sys::OsFacts os;
    os.major = major;
    os.minor = minor;
    os.elevated = elevated;
    os.administrator = elevated;
    return os;
}

class SwitcherFixture : public ::testing::Test {
protected:
    static constexpr const char* kHost = "PCI\\VEN_104C&DEV_8023\\4&1A2B3C&0&10F0";
    static constexpr const char* kOtherHost = "PCI\\VEN_1106&DEV_3044\\4&77&0&08F0";

    orva::testing::TempDir common;
    sys::ScopedKnownFolder folder{common.path().string()};
    dt::DeviceTree tree;
    devinst::ScopedDeviceTree useTree{tree};
    sys::VirtualClock clock;
    sys::ScopedClock useClock{clock};
    shm::test_support::PrivateNamespace space;
    dbgout::ScopedCapture texts;
    RecordingUi ui;
    std::optional<sys::ScopedOsFacts> facts;
    std::string output;

    SwitcherFixture() {
        space.Use(shm::CrossProcessLock::ObjectName(kLockName));
        std::filesystem::create_directories(common.path() / "Corvanta" / "inf");
        for (const char* inf : {"1394.inf", "orvafw.inf", "ub1394.inf"}) {
            std::ofstream(common.path() / "Corvanta" / "inf" / inf) << "; test INF\n";
        }
        facts.emplace(Os(6, 1));
    }

    void UseOs(const sys::OsFacts& os) {
        facts.reset();
        facts.emplace(os);
    }

    // A host on the system's 1394 driver that both INFs fit.
    devinst::DevInst AddSystemHost(const std::string& id = kHost) {
        return tree.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kSystemInfName);
    }
    devinst::DevInst AddFireApiHost(const std::string& id = kHost) {
        return tree.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kFireApiInfName);
    }
    // A legacy-driver camera below host, present while the host runs 1394.inf.
    void AddLegacyCamera(devinst::DevInst host, const std::string& id) {
        tree.AddDeviceWhileParentRuns(id, host, kLegacyCameraInterface, dt::kSystemInfName);
    }

    // Runs the switcher on line ("Tolvane.exe" is word 0), moving the virtual
    // clock while it waits; its exit code.
    // With ready given, the clock stands still until ready() holds.
    int Run(const std::string& line, const std::string& programPath = "/nonexistent/Tolvane.exe",
            ProgressUi* framework = nullptr, std::function<bool()> ready = {}) {
        output.clear();
        SwitcherEnvironment env;
        env.programPath = programPath;
        env.ui = framework != nullptr ? framework : &ui;
        env.standardOutput = [this](const char* text) { output += text; };
        std::atomic<bool> done{false};
        auto run = std::async(std::launch::async, [&] {
            const int code = RunSwitcher("Tolvane.exe " + line, env);
            done = true;
            return code;
        });
        while (!done.load()) {
            if (!ready || ready()) clock.Advance(100'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return run.get();
    }

    bool LockFree() {
        shm::CrossProcessLock lock;
        return shm::CrossProcessLock::Open(kLockName, lock) && lock.Holder() == 0;
    }

    // The calls of the steps that change or prepare a change.
    std::vector<dt::Step> InstallCalls() const {
        std::vector<dt::Step> out;
        for (dt::Step s : tree.Calls()) {
            if (s != dt::Step::GetClassDevs && s != dt::Step::EnumDeviceInfo &&
                s != dt::Step::DestroyDeviceInfoList && s != dt::Step::GetParent &&
                s != dt::Step::GetDeviceIdSize && s != dt::Step::GetDeviceId) {
                out.push_back(s);
            }
        }
        return out;
    }
};

}  // namespace orva::switcher::testing
