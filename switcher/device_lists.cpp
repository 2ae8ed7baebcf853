/*
 * Walks device sets and turns them into counts or instance identifiers. List and CountClassDevices
 * each open a set and hand ForEach a callback, whose answer decides whether the walk goes on,
 * stops with success or fails. A failure is written as debugger text where it occurs and reaches
 * the caller as complete being false, so an empty result can be told from a failed one.
 */
#include "switcher/device_lists.h"

#include <functional>

#include "platform/debug_output/debug_output.h"
#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"
#include "switcher/texts.h"
#include "switcher/write_text.h"

namespace orva::switcher {
namespace {

using namespace orva::devinst;

// A device set from SetupDiGetClassDevs, destroyed when dropped.
class ClassDevices {
public:
    ClassDevices(const Guid& guid, std::uint32_t flags) : set_(SetupDiGetClassDevs(&guid, flags)) {}
    ~ClassDevices() {
        if (Valid()) SetupDiDestroyDeviceInfoList(set_);
    }
    // A copy would destroy the same set a second time.
    ClassDevices(const ClassDevices&) = delete;
    ClassDevices& operator=(const ClassDevices&) = delete;

    bool Valid() const { return set_ != kInvalidDevInfoSet; }

    enum class Go { Next, Stop, Fail };

    // Calls each(device) from index 0 until the end of the items, until each()
    // stops or fails, or until the enumeration fails; false on a failure.
    bool ForEach(const std::function<Go(const DevInfoData&)>& each) {
        // The constructor cannot report a failed set, so the failure surfaces here. No call that
        // changes the last error may come between the construction and this line.
        if (!Valid()) return Failed(sys::GetLastError());
        for (std::uint32_t index = 0;; ++index) {
            DevInfoData data;
            if (!SetupDiEnumDeviceInfo(set_, index, data)) {
                const std::uint32_t error = sys::GetLastError();
                return error == devio::kErrorNoMoreItems || Failed(error);
            }
            const Go go = each(data);
            // Fail writes no text here, because the callback has already written its own.
            if (go != Go::Next) return go == Go::Stop;
        }
    }

private:
    static bool Failed(std::uint32_t error) {
        WriteDebug(kEnumerationFailedText, static_cast<int>(error));
        return false;
    }
    DevInfoSet set_;
};

// Reads a device's instance identifier into id.
bool DeviceId(DevInst device, std::string& id) {
    std::uint32_t length = 0;
    std::uint32_t cr = CM_Get_Device_ID_Size(length, device);
    if (cr == kCrSuccess) {
        // The length reported does not count the terminating null: an identifier of 20 characters
        // needs a buffer of 21.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
        cr = CM_Get_Device_ID(device, buffer.data(), length + 1);
        if (cr == kCrSuccess) {
            id.assign(buffer.data());
            return true;
        }
    }
    WriteDebug(kEnumerationFailedText, static_cast<int>(cr));
    return false;
}

DeviceList List(const Guid& guid, std::uint32_t flags, bool parents) {
    DeviceList list;
    ClassDevices devices(guid, flags);
    using Go = ClassDevices::Go;
    list.complete = devices.ForEach([&](const DevInfoData& data) {
        DevInst device = data.devInst;
        if (parents) {
            // The parent replaces the device itself, so two cameras on one host list that host
            // twice; duplicates are not removed.
            const std::uint32_t cr = CM_Get_Parent(device, data.devInst);
            if (cr != kCrSuccess) {
                WriteDebug(kEnumerationFailedText, static_cast<int>(cr));
                return Go::Fail;
            }
        }
        std::string id;
        if (!DeviceId(device, id)) return Go::Fail;
        list.ids.push_back(std::move(id));
        // The check follows the push, so the tenth identifier is kept and ends the walk. Stop
        // counts as success, so complete stays true even if more devices are present.
        return list.ids.size() < kMaxListed ? Go::Next : Go::Stop;
    });
    return list;
}

}  // namespace

DeviceCount CountClassDevices(const Guid& setupClass) {
    DeviceCount result;
    ClassDevices devices(setupClass, DIGCF_PRESENT);
    std::uint32_t count = 0;
    // This walk goes to the end of the set; kMaxListed limits the lists, not the count.
    result.complete = devices.ForEach([&](const DevInfoData&) {
        ++count;
        return ClassDevices::Go::Next;
    });
    // A count whose enumeration fails is 0.
    result.count = result.complete ? count : 0;
    return result;
}

DeviceList ListLegacyCameraHosts() {
    // The GUID names a device interface, not a setup class, hence the extra flag; without it the
    // GUID would be looked up among the setup classes.
    return List(kLegacyCameraInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, true);
}

DeviceList ListFireApiControllers() { return List(kFireApiClass, DIGCF_PRESENT, false); }

}  // namespace orva::switcher
