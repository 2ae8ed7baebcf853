// The text form of a simulated machine: one record per line, fields separated
// by tabs; the first field names the record.
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sim/devtree/device_tree.h"

namespace orva::sim::devtree {

using devinst::DevInst;
using devinst::Guid;

namespace {

// The first line that is neither empty nor a comment must equal this in full, including the tab
// and the digit.
constexpr const char* kHeader = "orva-machine\t1";

// Keeps empty fields, so positions stay fixed: "a", tab, tab, "b" gives three fields with an empty
// one in the middle. The result has at least one field even for an empty line, which lets Record
// read f[0] unchecked.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// Takes plain decimal digits only, with no sign or blanks, and leaves out untouched on failure.
// max must be at least 9, or max - digit below could wrap around.
bool Number(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never overflows. With max 4294967295 and value
        // 429496729, digit 5 passes, since 4294967290 / 10 is 429496729, while digit 6 gives
        // 429496728 and is refused.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool U32(const std::string& text, std::uint32_t& out) {
    std::uint64_t v = 0;
    if (!Number(text, 0xFFFFFFFFu, v)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

std::string GuidText(const Guid& g) {
    // The text is 38 characters, braces and hyphens included, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

bool ParseGuid(const std::string& text, Guid& g) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    unsigned v[11] = {};
    int used = 0;
    // sscanf does not count %n in its result. It is reached only after the closing brace has
    // matched, so used stays 0 when the tail differs, and 38 shows that the whole text was
    // consumed.
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &used) != 11 ||
        used != 38) {
        return false;
    }
    g.data1 = v[0];
    g.data2 = static_cast<std::uint16_t>(v[1]);
    g.data3 = static_cast<std::uint16_t>(v[2]);
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(v[3 + i]);
    return true;
}

bool StepOf(const std::string& name, Step& out) {
    // Relies on the steps being numbered from 0 without gaps and on StartService being the last. A
    // step added behind it would not be found here, and a file naming it would be refused.
    for (int i = 0; i <= static_cast<int>(Step::StartService); ++i) {
        if (name == StepName(static_cast<Step>(i))) {
            out = static_cast<Step>(i);
            return true;
        }
    }
    return false;
}

void Copy(const std::string& text, std::array<char, devinst::kMaxPath>& out) {
    out.fill('\0');
    // Cuts longer paths so that the last element stays zero. Save reads the array as a C string
    // and needs that terminator.
    text.copy(out.data(), out.size() - 1);
}

// Text fields never hold tabs or line breaks; a name that does is written
// with those characters as blanks.
std::string Clean(std::string text) {
    for (char& c : text) {
        // A tab left in a name would split it and shift the fields behind it. The change is not
        // undone on loading: a tab comes back as a blank.
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

// Reads and writes the private state of a DeviceTree.
class MachineText {
public:
    static void Save(const DeviceTree& t, std::ostream& out) {
        out << kHeader << '\n';
        out << "sysdir\t" << Clean(t.systemDirectory_) << '\n';
        out << "nextset\t" << t.nextSet_ << '\n';
        // A device's number is its position and is not written, so the order of these lines must
        // be kept: parents, sets and states refer to it.
        for (const auto& d : t.devices_) {
            // "-" marks a device without an interface and cannot be mistaken for a GUID, whose
            // text starts with a brace.
            out << "device\t" << Clean(d.instanceId) << '\t' << d.parent << '\t'
                << (d.interfaceGuid ? GuidText(*d.interfaceGuid) : "-") << '\t'
                << (d.present ? 1 : 0) << '\t' << Clean(d.driverInf) << '\t'
                << Clean(d.presentWhileParentRuns);
            // Last on the line because their number varies; Record takes everything from field 7
            // on as compatible INFs.
            for (const auto& c : d.compatibleInfs) out << '\t' << Clean(c);
            out << '\n';
        }
        for (const auto& p : t.store_) out << "store\t" << Clean(p) << '\n';
        for (const auto& [name, starts] : t.services_) {
            out << "service\t" << Clean(name) << '\t' << starts << '\n';
        }
        for (const auto& f : t.failures_) {
            out << "fail\t" << StepName(f.step) << '\t' << f.error << '\t' << f.skip << '\t'
                << f.count << '\n';
        }
        for (Step s : t.calls_) out << "call\t" << StepName(s) << '\n';
        for (const auto& i : t.installations_) {
            out << "installed\t" << Clean(i.instanceId) << '\t' << Clean(i.inf) << '\n';
        }
        for (const auto& [id, p] : t.written_) {
            out << "written\t" << Clean(id) << '\t' << p.flags << '\t' << p.flagsEx << '\t'
                << Clean(p.driverPath.data()) << '\n';
        }
        for (const auto& [set, st] : t.sets_) {
            // 0 can stand for no selected device because device numbers start at 1.
            out << "set\t" << set << '\t' << (st.selected ? *st.selected : 0);
            for (DevInst m : st.members) out << '\t' << m;
            out << '\n';
            // State lines must come after the line of their set, since Record looks the set up and
            // refuses a state without one.
            for (const auto& [dev, ds] : st.devices) {
                // The selected driver takes two fields, a flag and a name, even when there is
                // none. The driver list therefore starts at field 8 in both cases, and a selected
                // empty name differs from no selection.
                out << "state\t" << set << '\t' << dev << '\t' << ds.params.flags << '\t'
                    << ds.params.flagsEx << '\t' << Clean(ds.params.driverPath.data()) << '\t'
                    << (ds.selectedDriver ? "1\t" + Clean(*ds.selectedDriver) : std::string("0\t"));
                for (const auto& inf : ds.driverList) out << '\t' << Clean(inf);
                out << '\n';
            }
        }
        // The backup answer has three values: 0 and 1 for a recorded choice, 2 for none yet.
        out << "libraries\t" << t.loaded_ << '\t' << t.lastDiFlags_ << '\t'
            << (t.lastBackup_ ? (*t.lastBackup_ ? 1 : 0) : 2) << '\t' << Clean(t.lastLibrary_)
            << '\n';
    }

    // Expects a tree in its default state, because records are added to what is there. On failure
    // t keeps the records read so far, which DeviceTree::Load discards.
    static bool Load(DeviceTree& t, std::istream& in) {
        std::string line;
        // Comment lines (#) and empty lines may come before the header too.
        while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
        }
        // If the input ends before a header, line is still empty or a comment and fails here as
        // well.
        if (line != kHeader) return false;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (!Record(t, Fields(line))) return false;
        }
        // Every parent and set member names a device.
        for (const auto& d : t.devices_) {
            // Checked only after all lines are read, as a device may name a parent listed further
            // down. 0 means no parent; with three devices, 3 passes and 4 fails.
            if (d.parent > t.devices_.size()) return false;
        }
        for (const auto& [set, st] : t.sets_) {
            for (DevInst m : st.members) {
                // 0 is refused here, unlike for a parent, because device n is found at index n -
                // 1.
                if (m == 0 || m > t.devices_.size()) return false;
            }
            if (st.selected && (*st.selected == 0 || *st.selected > t.devices_.size()))
                return false;
            for (const auto& [dev, ds] : st.devices) {
                if (dev == 0 || dev > t.devices_.size()) return false;
            }
        }
        return true;
    }

private:
    // Each kind of record is matched together with its field count, so a known name with too few
    // or too many fields ends in the last branch and fails like an unknown one.
    static bool Record(DeviceTree& t, const std::vector<std::string>& f) {
        const std::string& kind = f[0];
        std::uint32_t a = 0, b = 0, c = 0;
        if (kind == "sysdir" && f.size() == 2) {
            t.systemDirectory_ = f[1];
        } else if (kind == "nextset" && f.size() == 2) {
            return U32(f[1], t.nextSet_);
        } else if (kind == "device" && f.size() >= 7) {
            DeviceTree::Device d;
            d.instanceId = f[1];
            if (!U32(f[2], d.parent) || (f[4] != "0" && f[4] != "1")) return false;
            if (f[3] != "-") {
                Guid g;
                if (!ParseGuid(f[3], g)) return false;
                d.interfaceGuid = g;
            }
            d.present = f[4] == "1";
            d.driverInf = f[5];
            d.presentWhileParentRuns = f[6];
            // The set sorts the names and drops duplicates, so their order in the file is not
            // kept.
            for (std::size_t i = 7; i < f.size(); ++i) d.compatibleInfs.insert(f[i]);
            t.devices_.push_back(std::move(d));
        } else if (kind == "store" && f.size() == 2) {
            t.store_.push_back(f[1]);
        } else if (kind == "service" && f.size() == 3) {
            if (!U32(f[2], a)) return false;
            // The mask keeps the count from turning negative as an int: 2147483648 becomes 0. A
            // repeated service name overwrites the earlier count.
            t.services_[f[1]] = static_cast<int>(a & 0x7FFFFFFF);
        } else if (kind == "fail" && f.size() == 5) {
            Step step;
            // A count of 0 is refused, as such an entry would have no call left to fail.
            if (!StepOf(f[1], step) || !U32(f[2], a) || !U32(f[3], b) || !U32(f[4], c) || c == 0) {
                return false;
            }
            t.failures_.push_back({step, a, b, c});
        } else if (kind == "call" && f.size() == 2) {
            Step step;
            if (!StepOf(f[1], step)) return false;
            t.calls_.push_back(step);
        } else if (kind == "installed" && f.size() == 3) {
            t.installations_.push_back({f[1], f[2]});
        } else if (kind == "written" && f.size() == 5) {
            devinst::DevInstallParams p;
            if (!U32(f[2], p.flags) || !U32(f[3], p.flagsEx)) return false;
            Copy(f[4], p.driverPath);
            t.written_[f[1]] = p;
        } else if (kind == "set" && f.size() >= 3) {
            DeviceTree::SetState st;
            if (!U32(f[1], a) || !U32(f[2], b)) return false;
            if (b != 0) st.selected = b;
            for (std::size_t i = 3; i < f.size(); ++i) {
                if (!U32(f[i], c)) return false;
                st.members.push_back(c);
            }
            // A second line for the same set replaces it whole, including the device states read
            // for it until then.
            t.sets_[a] = std::move(st);
        } else if (kind == "state" && f.size() >= 8) {
            if (!U32(f[1], a) || !U32(f[2], b)) return false;
            auto set = t.sets_.find(a);
            if (set == t.sets_.end() || (f[6] != "0" && f[6] != "1")) return false;
            DeviceTree::DeviceState ds;
            if (!U32(f[3], ds.params.flags) || !U32(f[4], ds.params.flagsEx)) return false;
            Copy(f[5], ds.params.driverPath);
            // Field 7 must be present even when the flag is 0, but its content is then ignored.
            if (f[6] == "1") ds.selectedDriver = f[7];
            for (std::size_t i = 8; i < f.size(); ++i) ds.driverList.push_back(f[i]);
            set->second.devices[b] = std::move(ds);
        } else if (kind == "libraries" && f.size() == 5) {
            if (!U32(f[1], a) || !U32(f[2], t.lastDiFlags_) || !U32(f[3], b) || b > 2) return false;
            t.loaded_ = static_cast<int>(a & 0x7FFFFFFF);
            // For 2 the optional is left as it is, which is empty in the fresh tree that Load
            // passes in.
            if (b != 2) t.lastBackup_ = b == 1;
            t.lastLibrary_ = f[4];
        } else {
            return false;
        }
        return true;
    }
};

void DeviceTree::Save(std::ostream& out) const {
    // MachineText takes no lock itself, so this one has to cover the whole walk over the private
    // state.
    std::lock_guard lock(mutex_);
    MachineText::Save(*this, out);
}

bool DeviceTree::Load(std::istream& in) {
    // Parsing into a separate tree keeps half-read records out of this machine when a later line
    // turns out malformed.
    DeviceTree fresh;
    const bool ok = MachineText::Load(fresh, in);
    if (!ok) fresh = DeviceTree{};
    *this = fresh;
    return ok;
}

}  // namespace orva::sim::devtree
