/*
 * Turns the text of a set-up file into a SimConfig, line by line. A section header appends a spec
 * to its list, and the key lines below it change the last one appended, mostly through tables that
 * pair a key with a parser and a target field. Handlers return whether they know the key and
 * report a bad value separately through problem, which lets ParseConfig tell the two errors apart.
 * Parsing stops at the first error, and the result is handed over only after the whole text was
 * accepted, so a parser may leave a half-written field behind when it fails.
 */
#include "sim/orvacam/config_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim/orvacam/model_presets.h"

namespace orva::sim::orvacam {

using fw1394::NodeNumber;
using fw1394::Speed;

namespace {

// Strips blanks, tabs and carriage returns from both ends, so a file with Windows line ends reads
// the same. Text made of nothing else yields an empty string; without that early return first
// would be npos and substr would throw.
std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Accepts the string only as a whole and only up to max, and leaves out alone otherwise. Base 0
// lets strtoull take decimal, hex with 0x and octal with a leading zero, so "010" reads as 8.
bool ParseU64(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    // strtoull accepts a minus sign and wraps the value round, and on an empty string it stops at
    // the terminator as if everything had been read, so both are refused first.
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    // On overflow strtoull returns its largest value, which only errno tells from a genuine one,
    // and it does not clear errno itself.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

// Takes the limit from the target type. For narrow types ~T{0} is promoted to int, and the inner
// cast brings it back to T, so an 8-bit field accepts up to 255 and refuses 256 instead of cutting
// it to 0.
template <typename T>
bool ParseUnsigned(const std::string& text, T& out) {
    std::uint64_t v;
    if (!ParseU64(text, static_cast<std::uint64_t>(static_cast<T>(~T{0})), v)) return false;
    out = static_cast<T>(v);
    return true;
}

// The comma expression assigns first and then returns true. Matching is case-sensitive, and any
// other word leaves out as it was.
bool ParseBool(const std::string& text, bool& out) {
    if (text == "yes" || text == "true" || text == "1") return out = true, true;
    if (text == "no" || text == "false" || text == "0") return out = false, true;
    return false;
}

// The names must match exactly: "s400" and "400" are both refused.
bool ParseSpeed(const std::string& text, Speed& out) {
    static constexpr std::pair<const char*, Speed> kSpeeds[] = {
        {"S100", Speed::S100}, {"S200", Speed::S200}, {"S400", Speed::S400}, {"S800", Speed::S800}};
    for (const auto& [name, speed] : kSpeeds)
        if (text == name) return out = speed, true;
    return false;
}

// Reads the two sides of the first dot as separate numbers, not as a decimal fraction: "2.11" is
// major 2, minor 11. "2.1.1" fails because its second part, "1.1", is not a number. The major part
// is already written when the minor one fails.
bool ParseVersion(const std::string& text, BlockVersion& out) {
    const auto dot = text.find('.');
    if (dot == std::string::npos) return false;
    return ParseUnsigned(text.substr(0, dot), out.major) && ParseUnsigned(text.substr(dot + 1), out.minor);
}

// The range test comes after the write, so a refused number stays in out; ParseConfig then
// discards its whole result.
bool ParseNode(const std::string& text, NodeNumber& out) {
    return ParseUnsigned(text, out) && out < fw1394::kMaxNodes;
}

using CameraSetter = bool (*)(const std::string& value, CameraSpec& spec);

// Builds one table row: the key and a lambda without captures, which converts to the plain
// function pointer CameraSetter. The field text is pasted after "s.", so it can be a nested path
// such as description.scene.noise, and the parser must take a reference to that field's type.
#define ORVA_FIELD(key, parse, field) \
    {key, [](const std::string& v, CameraSpec& s) { return parse(v, s.field); }}

bool ParseLayout(const std::string& text, Layout& out) {
    if (text == "primary") return out = Layout::Primary, true;
    if (text == "alternative") return out = Layout::Alternative, true;
    return false;
}
bool ParseSensor(const std::string& text, SensorKind& out) {
    if (text == "mono") return out = SensorKind::Monochrome, true;
    if (text == "bayer") return out = SensorKind::Bayer, true;
    return false;
}
// The limit of 28 characters matches the seven quadlets of four characters that BuildConfigBlock
// fills with the serial text.
bool ParseText(const std::string& text, std::string& out) { return text.size() <= 28 ? (out = text, true) : false; }

// A finite number, not negative.
bool ParseLevel(const std::string& text, double& out) {
    // strtod would read an empty string as 0 with nothing left over, so it has to be refused here.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts the words inf and nan, which isfinite refuses. A NaN would get past the
    // test against zero, because every ordered comparison with it is false.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0) return false;
    out = v;
    return true;
}
// "r, g, b", or one value for all three channels.
bool ParseRgb(const std::string& text, Rgb& out) {
    // The values collect in v, so out changes only when the whole list is good.
    Rgb v{};
    std::size_t from = 0;
    std::size_t n = 0;
    // Leaves n at the index of the last value, or at v.size() when a comma follows the last
    // channel. "0.5" stops at n = 0 and "1, 2, 3" at n = 2. "1, 2" stops at 1 and "1, 2, 3, 4"
    // runs on to 3, and both are refused below.
    for (; n < v.size(); ++n) {
        const std::size_t comma = text.find(',', from);
        // For the last value comma is npos, and the length comma - from reaches past the text;
        // substr cuts it to what is left. An empty item, as in "1,,3", fails in ParseLevel.
        if (!ParseLevel(Trim(std::string_view(text).substr(from, comma - from)), v[n])) return false;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (n == 0) v.fill(v[0]);
    else if (n != v.size() - 1) return false;
    out = v;
    return true;
}
bool ParseSceneKind(const std::string& text, SceneKind& out) {
    static constexpr std::pair<const char*, SceneKind> kKinds[] = {{"pattern", SceneKind::TestPattern},
                                                                   {"uniform", SceneKind::Uniform},
                                                                   {"bars", SceneKind::ColourBars},
                                                                   {"gradient", SceneKind::Gradient}};
    for (const auto& [name, kind] : kKinds)
        if (text == name) return out = kind, true;
    return false;
}
bool ParseBayerPattern(const std::string& text, std::uint8_t& out) {
    return ParseUnsigned(text, out) && out >= kBayerFirst && out <= kBayerLast;
}

// Keys of a [camera] section that set one field each; a repeated key overwrites the earlier value.
// The keys preset, config.N, fault and stream_log have handlers of their own below.
const std::pair<const char*, CameraSetter> kCameraKeys[] = {
    ORVA_FIELD("adapter", ParseUnsigned, adapter),
    ORVA_FIELD("node", ParseNode, node),
    ORVA_FIELD("model", ParseUnsigned, description.model),
    ORVA_FIELD("model_low", ParseUnsigned, description.modelLow),
    ORVA_FIELD("guid", ParseUnsigned, description.guid),
    ORVA_FIELD("serial_index", ParseUnsigned, description.serialIndex),
    ORVA_FIELD("company", ParseUnsigned, description.companyId),
    ORVA_FIELD("serial", ParseText, description.serial),
    ORVA_FIELD("firmware", ParseUnsigned, description.firmwareVersion),
    ORVA_FIELD("firmware_build", ParseUnsigned, description.firmwareBuild),
    ORVA_FIELD("hardware_version", ParseUnsigned, description.hardwareVersion),
    ORVA_FIELD("hardware_profile", ParseUnsigned, description.hardwareProfile),
    ORVA_FIELD("speed", ParseSpeed, description.speed),
    ORVA_FIELD("layout", ParseLayout, description.layout),
    ORVA_FIELD("root_version", ParseVersion, description.root),
    ORVA_FIELD("config_version", ParseVersion, description.config),
    ORVA_FIELD("control_version", ParseVersion, description.control),
    ORVA_FIELD("command_version", ParseVersion, description.command),
    ORVA_FIELD("status_version", ParseVersion, description.status),
    ORVA_FIELD("stream_version", ParseVersion, description.stream),
    ORVA_FIELD("width", ParseUnsigned, description.width),
    ORVA_FIELD("height", ParseUnsigned, description.height),
    ORVA_FIELD("bit_depth", ParseUnsigned, description.maxBitDepth),
    ORVA_FIELD("sensor", ParseSensor, description.sensorKind),
    ORVA_FIELD("bayer_pattern", ParseBayerPattern, description.bayerPattern),
    ORVA_FIELD("ccd_model", ParseUnsigned, description.ccdModel),
    ORVA_FIELD("binning8", ParseBool, description.binning8),
    ORVA_FIELD("streaming_version", ParseUnsigned, description.streamingVersion),
    ORVA_FIELD("interlaced", ParseBool, description.interlaced),
    ORVA_FIELD("gain_default", ParseUnsigned, description.gainDefault),
    ORVA_FIELD("gain_min", ParseUnsigned, description.gainMin),
    ORVA_FIELD("gain_max", ParseUnsigned, description.gainMax),
    ORVA_FIELD("offset_default", ParseUnsigned, description.offsetDefault),
    ORVA_FIELD("offset_min", ParseUnsigned, description.offsetMin),
    ORVA_FIELD("offset_max", ParseUnsigned, description.offsetMax),
    ORVA_FIELD("gain_range_factor", ParseUnsigned, description.gainRangeFactor),
    ORVA_FIELD("min_exposure_ns", ParseUnsigned, description.minExposureNs),
    ORVA_FIELD("max_exposure_ns", ParseUnsigned, description.maxExposureNs),
    ORVA_FIELD("exposure_resolution", ParseUnsigned, description.exposureResolution),
    ORVA_FIELD("direct_gain", ParseBool, description.directGain),
    ORVA_FIELD("cooler", ParseBool, description.cooler),
    ORVA_FIELD("capabilities", ParseUnsigned, description.capabilities),
    ORVA_FIELD("cooling_raw_min", ParseUnsigned, description.coolingRawMin),
    ORVA_FIELD("cooling_raw_max", ParseUnsigned, description.coolingRawMax),
    ORVA_FIELD("cooling_settle_ms", ParseUnsigned, description.coolingSettleMillis),
    ORVA_FIELD("double_shot", ParseBool, description.doubleShot),
    ORVA_FIELD("frame_gap_cycles", ParseUnsigned, description.frameGapCycles),
    ORVA_FIELD("v0_block_quadlets", ParseUnsigned, description.v0BlockQuadlets),
    ORVA_FIELD("v0_group_exponent", ParseUnsigned, description.v0GroupExponent),
    ORVA_FIELD("scene", ParseSceneKind, description.scene.kind),
    ORVA_FIELD("reflectance", ParseRgb, description.scene.reflectance),
    ORVA_FIELD("sensitivity", ParseRgb, description.scene.sensitivity),
    ORVA_FIELD("mono_sensitivity", ParseLevel, description.scene.monoSensitivity),
    ORVA_FIELD("scene_offset", ParseLevel, description.scene.offset),
    ORVA_FIELD("noise", ParseLevel, description.scene.noise),
    ORVA_FIELD("noise_seed", ParseUnsigned, description.scene.noiseSeed),
};

using AdapterSetter = bool (*)(const std::string& value, AdapterSpec& spec);
// An empty host is refused, and the && then skips the assignment, so the field keeps its earlier
// value.
const std::pair<const char*, AdapterSetter> kAdapterKeys[] = {
    {"id", [](const std::string& v, AdapterSpec& s) { return ParseUnsigned(v, s.id); }},
    {"speed", [](const std::string& v, AdapterSpec& s) { return ParseSpeed(v, s.speed); }},
    {"host", [](const std::string& v, AdapterSpec& s) { return !v.empty() && (s.host = v, true); }},
};

using ForeignSetter = bool (*)(const std::string& value, ForeignSpec& spec);
// Here host is a yes/no flag, while the key of the same name in an [adapter] section takes a text.
const std::pair<const char*, ForeignSetter> kForeignKeys[] = {
    {"adapter", [](const std::string& v, ForeignSpec& s) { return ParseUnsigned(v, s.adapter); }},
    {"node", [](const std::string& v, ForeignSpec& s) { return ParseNode(v, s.node); }},
    {"company", [](const std::string& v, ForeignSpec& s) { return ParseUnsigned(v, s.companyId); }},
    {"guid", [](const std::string& v, ForeignSpec& s) { return ParseUnsigned(v, s.guid); }},
    {"speed", [](const std::string& v, ForeignSpec& s) { return ParseSpeed(v, s.speed); }},
    {"host", [](const std::string& v, ForeignSpec& s) { return ParseBool(v, s.host); }},
};

// A text of any length (console texts, the EM camera's answers, which cut it).
bool ParseAnyText(const std::string& text, std::string& out) {
    // The result is always true; it exists because the table macro returns whatever the parser
    // returns.
    out = text;
    return true;
}

// Keys of an [emcamera] section.
#define ORVA_EM(key, parse, field)                                                   \
    {                                                                                \
        key, [](const std::string& v, EmCameraSpec& s) { return parse(v, s.field); } \
    }
using EmSetter = bool (*)(const std::string& value, EmCameraSpec& spec);
// Apart from node, the numbers here are limited only by the width of their fields. The serial goes
// through ParseAnyText, so the 28-character limit of the [camera] key of the same name does not
// apply.
const std::pair<const char*, EmSetter> kEmCameraKeys[] = {
    ORVA_EM("adapter", ParseUnsigned, adapter),
    ORVA_EM("node", ParseNode, node),
    ORVA_EM("company", ParseUnsigned, description.companyId),
    ORVA_EM("chip_id", ParseUnsigned, description.chipId),
    ORVA_EM("unit_spec", ParseUnsigned, description.unitSpecId),
    ORVA_EM("unit_version", ParseUnsigned, description.unitSwVersion),
    ORVA_EM("unit_dependent_directory", ParseBool, description.unitDependentDirectory),
    ORVA_EM("command_base_entry", ParseBool, description.commandBaseEntry),
    ORVA_EM("command_base", ParseUnsigned, description.commandBase),
    ORVA_EM("kernel_driver", ParseBool, description.servedByKernelDriver),
    ORVA_EM("speed", ParseSpeed, description.speed),
    ORVA_EM("serial_size", ParseUnsigned, description.serialSize),
    ORVA_EM("parallel_size", ParseUnsigned, description.parallelSize),
    ORVA_EM("prescan", ParseUnsigned, description.prescan),
    ORVA_EM("postscan", ParseUnsigned, description.postscan),
    ORVA_EM("premask", ParseUnsigned, description.premask),
    ORVA_EM("postmask", ParseUnsigned, description.postmask),
    ORVA_EM("chip_name", ParseAnyText, description.chipName),
    ORVA_EM("firmware_major", ParseUnsigned, description.firmwareMajor),
    ORVA_EM("firmware_minor", ParseUnsigned, description.firmwareMinor),
    ORVA_EM("em_gain_max", ParseUnsigned, description.emGainMax),
    ORVA_EM("readout_ports", ParseUnsigned, description.readoutPorts),
    ORVA_EM("serial", ParseAnyText, description.serialText),
    ORVA_EM("firmware", ParseAnyText, description.firmwareText),
    ORVA_EM("console", ParseAnyText, description.consoleText),
    ORVA_EM("console_size", ParseUnsigned, description.consoleSize),
    ORVA_EM("packet_size", ParseUnsigned, description.packetSize),
    ORVA_EM("dual_channel", ParseBool, description.dualChannel),
    ORVA_EM("channel", ParseUnsigned, description.firstChannel),
    ORVA_EM("exposure_cycles_per_unit", ParseUnsigned, description.exposureCyclesPerUnit),
    ORVA_EM("reply_delay_us", ParseUnsigned, description.replyDelayMicros),
};
#undef ORVA_EM

#undef ORVA_FIELD

// Looks the key up in a table and runs its setter. The result says whether the key belongs to the
// table, not whether the value was good: a bad value sets problem and still returns true, so the
// caller tries no other handler and does not call the key unknown. Taking the table as a reference
// to an array lets the compiler deduce its length.
template <typename Spec, std::size_t N>
bool Apply(const std::pair<const char*, bool (*)(const std::string&, Spec&)> (&keys)[N], const std::string& key,
           const std::string& value, Spec& spec, std::string& problem) {
    for (const auto& [name, setter] : keys) {
        if (key != name) continue;
        if (!setter(value, spec)) problem = "bad value \"" + value + "\" for " + key;
        return true;
    }
    return false;
}

// "config.N = value": a raw configuration quadlet.
bool ApplyRawQuadlet(const std::string& key, const std::string& value, CameraSpec& spec, std::string& problem) {
    static constexpr std::string_view kPrefix = "config.";
    // With position 0 rfind can match only at the very start, which makes this a prefix test.
    if (key.rfind(kPrefix, 0) != 0) return false;
    std::uint32_t index, quadlet;
    // "config.169 = 0x50" appends the pair {169, 0x50}. An index below 1024 can still lie past the
    // end of the block, and BuildConfigBlock then drops it. The pairs keep the order of the file,
    // so of two lines for the same quadlet the later one wins.
    if (!ParseUnsigned(key.substr(kPrefix.size()), index) || index >= 1024 || !ParseUnsigned(value, quadlet))
        problem = "bad raw configuration quadlet " + key + " = " + value;
    else
        spec.description.configQuadlets.emplace_back(index, quadlet);
    return true;
}

// "fault = KIND FRAME [PACKET [BYTES]]": a stream fault, acting once in the
// frame of that count since the stream start.
bool ApplyFault(const std::string& key, const std::string& value, CameraSpec& spec, std::string& problem) {
    if (key != "fault") return false;
    using K = FrameFault::Kind;
    static constexpr std::pair<const char*, K> kKinds[] = {
        {"drop_packet", K::DropPacket},   {"no_trailer", K::NoTrailer}, {"bad_marker", K::BadMarker},
        {"stale_tag", K::StaleTag},       {"extra_data", K::ExtraData},
        {"early_next_frame", K::EarlyNextFrame}, {"oversize", K::Oversize}, {"short", K::Short},
        {"unplug", K::Unplug}};
    std::istringstream words(value);
    // The optional words start as "0" and stay so when the text ends before them, because an
    // extraction that begins at the end of the stream leaves its string alone.
    std::string kind, frame, packet = "0", bytes = "0";
    words >> kind >> frame;
    if (words >> packet) words >> bytes;
    FrameFault fault;
    bool named = false;
    for (const auto& [name, k] : kKinds)
        if (kind == name) fault.kind = k, named = true;
    // The eof() test finds surplus words. The value arrives trimmed, so reading its last word hits
    // the end: "short 5 2 16" is accepted, while "short 5 2 16 9" stops at the blank after 16 and
    // is refused. A missing frame is still an empty string here, which ParseUnsigned refuses.
    if (!named || !ParseUnsigned(frame, fault.frame) || !ParseUnsigned(packet, fault.packet) ||
        !ParseUnsigned(bytes, fault.bytes) || !words.eof())
        problem = "bad fault \"" + value + "\"";
    else
        spec.faults.push_back(fault);
    return true;
}

// "stream_log = PATH": the file the camera logs its stream register to.
bool ApplyStreamLog(const std::string& key, const std::string& value, CameraSpec& spec,
                    std::string& problem) {
    if (key != "stream_log") return false;
    // Setting problem makes ParseConfig fail, so the empty path stored next does not reach its
    // caller.
    if (value.empty()) problem = "stream_log needs a path";
    spec.streamLog = value;
    return true;
}

// "preset = NAME": the description of a model preset. It replaces the whole
// description, so it must come before every other key of its section.
bool ApplyPreset(const std::string& key, const std::string& value, bool firstKey, CameraSpec& spec,
                 std::string& problem) {
    if (key != "preset") return false;
    const CameraDescription* preset = FindModelPreset(value);
    // The position is checked before the name, so a misplaced preset with an unknown name is
    // reported for its position.
    if (!firstKey)
        problem = "preset must be the first key of its [camera] section";
    else if (preset == nullptr)
        problem = "unknown preset \"" + value + "\"";
    else
        spec.description = *preset;
    return true;
}

}  // namespace

// Works as a small state machine: section selects the handlers, and their target is the last
// element of that section's list. A second [camera] header starts another camera and does not
// reopen the first. A failure returns at once with error set and out untouched.
bool ParseConfig(std::string_view text, SimConfig& out, std::string& error) {
    SimConfig config;
    enum class Section { None, Adapter, Camera, Foreign, EmCamera } section = Section::None;
    int sectionKeys = 0;  // keys read in the current section
    std::istringstream lines{std::string(text)};
    std::string raw;
    for (int number = 1; std::getline(lines, raw); ++number) {
        // Cuts at the first '#' wherever it stands, so no value can contain one. Without a '#',
        // find returns npos and substr keeps the whole line. Lines skipped as empty still count in
        // number, so the reported line matches the file.
        const std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.front() == '[') {
            // Starting the count again lets every [camera] section open with its own preset.
            sectionKeys = 0;
            if (line == "[adapter]") {
                section = Section::Adapter;
                config.adapters.emplace_back();
                // The size already counts the new element, so the first adapter gets
                // 0x00E0A1000000D001 and the second ends in D002. The upper 24 bits equal
                // kForeignCompanyId. An id key overrides the number.
                config.adapters.back().id = 0x00E0A1000000D000ull + config.adapters.size();
            } else if (line == "[camera]") {
                section = Section::Camera;
                config.cameras.emplace_back();
                // Numbers the cameras from 1 in file order; CameraDescription::Guid() builds on
                // this number while guid is 0. A serial_index key overrides it, and a preset
                // replaces it along with the rest of the description.
                config.cameras.back().description.serialIndex = static_cast<std::uint32_t>(config.cameras.size());
            } else if (line == "[foreign]") {
                section = Section::Foreign;
                config.foreign.emplace_back();
            } else if (line == "[emcamera]") {
                section = Section::EmCamera;
                config.emCameras.emplace_back();
            } else {
                error = where + "unknown section " + line;
                return false;
            }
            continue;
        }
        // Splits at the first '=', so a value may contain further ones. An empty value passes here
        // and is left for the key's own parser to judge.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = where + "expected key = value";
            return false;
        }
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        std::string problem;
        bool known = false;
        switch (section) {
            case Section::None: error = where + "key outside a section"; return false;
            case Section::Adapter: known = Apply(kAdapterKeys, key, value, config.adapters.back(), problem); break;
            case Section::Camera:
                // The chain stops at the first handler that knows the key, even if that handler
                // found the value bad. sectionKeys is raised only after the switch, so the first
                // key of a section still sees 0 here.
                known = ApplyPreset(key, value, sectionKeys == 0, config.cameras.back(), problem) ||
                        Apply(kCameraKeys, key, value, config.cameras.back(), problem) ||
                        ApplyRawQuadlet(key, value, config.cameras.back(), problem) ||
                        ApplyFault(key, value, config.cameras.back(), problem) ||
                        ApplyStreamLog(key, value, config.cameras.back(), problem);
                break;
            case Section::Foreign: known = Apply(kForeignKeys, key, value, config.foreign.back(), problem); break;
            case Section::EmCamera:
                known = Apply(kEmCameraKeys, key, value, config.emCameras.back(), problem);
                break;
        }
        if (!known) problem = "unknown key " + key;
        ++sectionKeys;
        if (!problem.empty()) {
            error = where + problem;
            return false;
        }
    }
    // Cameras without any adapter section go onto one default adapter.
    if (config.adapters.empty() &&
        (!config.cameras.empty() || !config.foreign.empty() || !config.emCameras.empty()))
        config.adapters.push_back(DefaultConfig().adapters.front());
    // Reached only when every line was accepted. An empty text gets here too and yields a
    // SimConfig with nothing added, since the default adapter above needs at least one camera,
    // foreign or emcamera section.
    out = std::move(config);
    return true;
}

bool LoadConfigFile(const std::string& path, SimConfig& out, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    // An empty file inserts no characters, which sets failbit on text; str() still returns an
    // empty string, and ParseConfig accepts that.
    text << file.rdbuf();
    if (!ParseConfig(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ConfigFromEnvironment(SimConfig& out, std::string& error) {
    const char* path = std::getenv("ORVA_SIM_CONFIG");
    // A variable set to the empty string counts as unset.
    if (path == nullptr || *path == '\0') {
        out = DefaultConfig();
        return true;
    }
    return LoadConfigFile(path, out, error);
}

}  // namespace orva::sim::orvacam
