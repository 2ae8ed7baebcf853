/*
 * Serves a device-tree backend whose whole state lives in a locked file. Every backend method
 * hands its call to FileTree::On, which locks the file, reads it into a fresh DeviceTree, runs the
 * call there and writes the tree out before the lock goes. No tree is kept between calls, so open
 * sets, the library count and pending failures last only through the text that DeviceTree::Save
 * and Load exchange. The free functions at the end use the same locked steps on a path given by
 * the caller.
 */
#include "sim/devtree/machine_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <type_traits>

#include "platform/sys/last_error.h"

namespace orva::sim::devtree {
namespace {

using namespace orva::devinst;

// An open machine file under an exclusive lock, closed (and so unlocked) when
// dropped.
class LockedFile {
public:
    // O_CREAT turns a missing file into an empty one, which ReadLocked takes as an empty machine.
    // O_CLOEXEC matters for the lock: a child process that inherited the descriptor would keep the
    // lock alive after it is closed here.
    explicit LockedFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~LockedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, and the first close would already give
    // up the lock.
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool Valid() const { return fd_ >= 0; }

    // Reads by explicit offset, as Write does, so neither depends on the descriptor's position and
    // a Write after a Read still starts at byte 0. After a failure text may hold a part of the
    // file.
    bool Read(std::string& text) {
        text.clear();
        char buffer[4096];
        off_t offset = 0;
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            text.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }

    bool Write(const std::string& text) {
        // Without the cut, a 700-byte text written over a 900-byte one would keep the last 200 old
        // bytes as stray records.
        if (::ftruncate(fd_, 0) != 0) return false;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n =
                ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            // pwrite may take fewer bytes than offered: if 4096 of 10000 are taken, the next round
            // writes the remaining 5904 at offset 4096.
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// Reads the locked file as a machine; an empty file is an empty machine.
bool ReadLocked(LockedFile& file, DeviceTree& tree) {
    std::string text;
    if (!file.Read(text)) return false;
    // Needs its own case because Load refuses a text without the header line, and a file just
    // created by LockedFile has none.
    if (text.empty()) {
        tree = DeviceTree{};
        return true;
    }
    std::istringstream in(text);
    // A failed Load leaves tree empty, so callers must check the result before writing back, or
    // they would replace the unreadable file with an empty machine.
    return tree.Load(in);
}

bool WriteLocked(LockedFile& file, const DeviceTree& tree) {
    std::ostringstream out;
    tree.Save(out);
    return file.Write(out.str());
}

std::string MachinePath() {
    // Looked up anew at each call, so a change of the variable takes effect with the next backend
    // call.
    const char* path = std::getenv(kMachineFileVariable);
    return path != nullptr ? path : "";
}

// Every call reads the machine, runs on it and writes it back under the lock.
// An unreadable machine answers as an empty one and is left unchanged.
class FileTree final : public DeviceTreeBackend {
public:
    DevInfoSet GetClassDevs(const Guid* g, std::uint32_t flags) override {
        // The second argument is the answer for an unreadable machine. Calls that return bool
        // leave it out and get false from R{}.
        return On([&](DeviceTree& t) { return t.GetClassDevs(g, flags); }, kInvalidDevInfoSet);
    }
    bool EnumDeviceInfo(DevInfoSet set, std::uint32_t index, DevInfoData& data) override {
        return On([&](DeviceTree& t) { return t.EnumDeviceInfo(set, index, data); });
    }
    bool DestroyDeviceInfoList(DevInfoSet set) override {
        return On([&](DeviceTree& t) { return t.DestroyDeviceInfoList(set); });
    }
    DevInfoSet CreateDeviceInfoList() override {
        return On([&](DeviceTree& t) { return t.CreateDeviceInfoList(); }, kInvalidDevInfoSet);
    }
    bool OpenDeviceInfo(DevInfoSet set, const std::string& id, DevInfoData& data) override {
        return On([&](DeviceTree& t) { return t.OpenDeviceInfo(set, id, data); });
    }
    bool SetSelectedDevice(DevInfoSet set, const DevInfoData& data) override {
        return On([&](DeviceTree& t) { return t.SetSelectedDevice(set, data); });
    }
    bool GetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                DevInstallParams& params) override {
        return On([&](DeviceTree& t) { return t.GetDeviceInstallParams(set, data, params); });
    }
    bool SetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                const DevInstallParams& params) override {
        return On([&](DeviceTree& t) { return t.SetDeviceInstallParams(set, data, params); });
    }
    bool BuildDriverInfoList(DevInfoSet set, const DevInfoData& data, std::uint32_t type) override {
        return On([&](DeviceTree& t) { return t.BuildDriverInfoList(set, data, type); });
    }
    bool CallClassInstaller(std::uint32_t function, DevInfoSet set,
                            const DevInfoData& data) override {
        return On([&](DeviceTree& t) { return t.CallClassInstaller(function, set, data); });
    }
    bool GetSelectedDriver(DevInfoSet set, const DevInfoData& data, DrvInfoData& driver) override {
        return On([&](DeviceTree& t) { return t.GetSelectedDriver(set, data, driver); });
    }
    std::uint32_t GetParent(DevInst& parent, DevInst child) override {
        // The default R{} would be 0, which the configuration manager's codes define as success,
        // so a failure code is passed. The output parameter stays untouched in that case.
        return On([&](DeviceTree& t) { return t.GetParent(parent, child); }, kCrNoSuchDevnode);
    }
    std::uint32_t GetDeviceIdSize(std::uint32_t& length, DevInst device) override {
        return On([&](DeviceTree& t) { return t.GetDeviceIdSize(length, device); },
                  kCrNoSuchDevnode);
    }
    std::uint32_t GetDeviceId(DevInst device, char* buffer, std::uint32_t size) override {
        return On([&](DeviceTree& t) { return t.GetDeviceId(device, buffer, size); },
                  kCrNoSuchDevnode);
    }
    std::string SystemDirectory() override {
        return On([&](DeviceTree& t) { return t.SystemDirectory(); }, std::string());
    }
    bool LoadLibrary(const std::string& path) override {
        return On([&](DeviceTree& t) { return t.LoadLibrary(path); });
    }
    bool HasExport(const std::string& name) override {
        return On([&](DeviceTree& t) { return t.HasExport(name); });
    }
    void FreeLibrary() override {
        // On stores the result of the call in a variable, which a void result does not allow,
        // hence the dummy true.
        On([&](DeviceTree& t) {
            t.FreeLibrary();
            return true;
        });
    }
    bool InstallSelectedDriver(DevInfoSet set, bool backup) override {
        return On([&](DeviceTree& t) { return t.InstallSelectedDriver(set, backup); });
    }
    bool DiInstallDevice(DevInfoSet set, const DevInfoData& data, const DrvInfoData* driver,
                         std::uint32_t flags) override {
        return On([&](DeviceTree& t) { return t.DiInstallDevice(set, data, driver, flags); });
    }
    std::uint32_t PackagePreinstall(const std::string& inf, std::uint32_t flags) override {
        // R is deduced from this argument when one is given, so the explicit type keeps the result
        // a std::uint32_t whatever type the constant has.
        return On([&](DeviceTree& t) { return t.PackagePreinstall(inf, flags); },
                  std::uint32_t{sys::kErrorFileNotFound});
    }
    std::uint32_t PackageInstall(const std::string& inf, std::uint32_t flags) override {
        return On([&](DeviceTree& t) { return t.PackageInstall(inf, flags); },
                  std::uint32_t{sys::kErrorFileNotFound});
    }
    std::uint32_t PackageUninstall(const std::string& inf, std::uint32_t flags) override {
        return On([&](DeviceTree& t) { return t.PackageUninstall(inf, flags); },
                  kErrorPackageNotInStore);
    }

private:
    // Runs call on the file's machine; an unreadable machine answers as an
    // empty one (whose answers are kept) and is not written back.
    template <typename Call, typename R = std::invoke_result_t<Call, DeviceTree&>>
    R On(Call&& call, R unreadable = R{}) {
        // Declared first and held until return, so reading, calling and writing are one step for
        // every process that takes the lock.
        LockedFile file(MachinePath());
        DeviceTree tree;
        if (!file.Valid() || !ReadLocked(file, tree)) {
            sys::SetLastError(kErrorNoSuchDevinst);
            return unreadable;
        }
        R result = call(tree);
        // Written back even when the call reports failure, since the call journal and the pending
        // failures belong to the machine too.
        WriteLocked(file, tree);
        return result;
    }
};

}  // namespace

DeviceTreeBackend* MachineFileBackend() {
    // Holds no state of its own and lives as long as the process, so callers never free the
    // pointer.
    static FileTree tree;
    return MachinePath().empty() ? nullptr : &tree;
}

bool ReadMachineFile(const std::string& path, DeviceTree& tree) {
    // Checked before opening because LockedFile would create the missing file and the read would
    // then succeed with an empty machine.
    if (::access(path.c_str(), F_OK) != 0) return false;
    LockedFile file(path);
    return file.Valid() && ReadLocked(file, tree);
}

bool WriteMachineFile(const std::string& path, const DeviceTree& tree) {
    LockedFile file(path);
    return file.Valid() && WriteLocked(file, tree);
}

bool UpdateMachineFile(const std::string& path, const std::function<void(DeviceTree&)>& change) {
    // The lock is held while change runs. Opening the same path again inside change, through the
    // backend or these functions, would wait for that lock forever.
    LockedFile file(path);
    DeviceTree tree;
    if (!file.Valid() || !ReadLocked(file, tree)) return false;
    change(tree);
    return WriteLocked(file, tree);
}

}  // namespace orva::sim::devtree
