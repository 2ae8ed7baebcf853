// Which parameters a camera has and what values they take: the support
// tests, the sparse and range classification, and the sparse lists.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "childdriver/api/api_params.h"
#include "childdriver/api/api_state.h"

using namespace CV;

namespace {

using Query = bool (*)(const CorvantaFWCamera&);

// Both tables and tests work with plain function pointers; a lambda without captures converts to
// one in a constant expression, so the support tables are built at compile time.
constexpr Query kAlways = [](const CorvantaFWCamera&) { return true; };
// Fills the slot of a key that no camera supports. The slot has to stay, because a key is its own
// index into the table and the later entries would otherwise shift.
constexpr Query kNever = [](const CorvantaFWCamera&) { return false; };

// What decides the support of each 32-bit key.
constexpr std::array<Query, cvprmParam32Count> kSupport = {
    kAlways,                                                                      // 0 gain
    kAlways,                                                                      // 1 offset
    kAlways,                                                                      // 2 exposure
    [](const CorvantaFWCamera& c) { return c.IsSymmetricalBinningSupported(); },  // 3
    [](const CorvantaFWCamera& c) { return c.IsHorizontalBinningSupported(); },   // 4
    [](const CorvantaFWCamera& c) { return c.IsVerticalBinningSupported(); },     // 5
    kAlways,                                                                      // 6 readout speed
    kAlways,                                                                      // 7 trigger type
    [](const CorvantaFWCamera& c) { return c.IsRGBFilterSupported(); },           // 8 colour wheel
    [](const CorvantaFWCamera& c) { return c.IsCoolerAvailable(); },              // 9 cooler
    [](const CorvantaFWCamera& c) { return c.IsRGBFilterSupported(); },           // 10 exposure red
    [](const CorvantaFWCamera& c) { return c.IsRGBFilterSupported(); },     // 11 exposure blue
    kAlways,                                                                // 12 image format
    kAlways,                                                                // 13 roi x
    kAlways,                                                                // 14 roi y
    kAlways,                                                                // 15 roi width
    kAlways,                                                                // 16 roi height
    kNever,                                                                 // 17
    kNever,                                                                 // 18 shutter state
    [](const CorvantaFWCamera& c) { return c.IsDoubleShotSupported(); },    // 19
    [](const CorvantaFWCamera& c) { return c.IsSyncBSupported(); },         // 20
    kNever,                                                                 // 21
    [](const CorvantaFWCamera& c) { return c.IsIntensifierAvailable(); },   // 22
    [](const CorvantaFWCamera& c) { return c.IsTriggerDelayAvialable(); },  // 23
    [](const CorvantaFWCamera& c) { return c.IsRTVModeSupported(); },       // 24 camera mode
    kAlways,                                                                // 25 norm gain
    [](const CorvantaFWCamera& c) { return c.IsIntensifierAvailable(); },   // 26
    kAlways,                                                                // 27
    kAlways,                                                                // 28
    kAlways,                                                                // 29
    kAlways,                                                                // 30
    kAlways,                                                                // 31
    kAlways,                                                                // 32
    [](const CorvantaFWCamera& c) { return c.IsFanControlAvailable(); },    // 33
    [](const CorvantaFWCamera& c) { return c.IsBlackoutModeAvailable(); },  // 34
    [](const CorvantaFWCamera& c) { return c.IsHighSensitivityModeAvailable(); },  // 35
    [](const CorvantaFWCamera& c) { return c.IsReadoutPortSupported(); },          // 36
    [](const CorvantaFWCamera& c) { return c.IsEMGainAvailable(); },               // 37
    kNever,                                                                        // 38 open delay
    [](const CorvantaFWCamera& c) { return c.IsShutterCloseDelayAvailable(); },    // 39
    kNever,                                                                        // 40
    kNever,                                                                        // 41
    [](const CorvantaFWCamera& c) { return c.IsDitherControlAvailable(); },        // 42
    [](const CorvantaFWCamera& c) { return c.IsHighGainModeAvailable(); },         // 43
    [](const CorvantaFWCamera& c) { return c.IsVClockControlAvailable(); },        // 44
    [](const CorvantaFWCamera& c) { return c.GetHardwareVersion() >= 2; },         // 45
    [](const CorvantaFWCamera& c) { return c.IsTweekingRegisterSupported(); },     // 46
};

// Indexed by the signed key, so the order of entries must follow the enumerators. If the count
// grew without an entry added here, the new slot would hold a null pointer and SupportTest would
// call it.
constexpr std::array<Query, cvprmS32Count> kSupportS32 = {
    kAlways,
    kAlways,
    [](const CorvantaFWCamera& c) { return c.IsRegulatedCoolingAvailable(); },
};

// Indexed by the 64-bit key. Entries 1 and 2 ask the same query as 32-bit keys 10 and 11, and
// entry 3 the same as keys 22 and 26; change them together or the flavours will disagree about one
// camera.
constexpr std::array<Query, cvprm64Count> kSupport64 = {
    kAlways,
    [](const CorvantaFWCamera& c) { return c.IsRGBFilterSupported(); },
    [](const CorvantaFWCamera& c) { return c.IsRGBFilterSupported(); },
    [](const CorvantaFWCamera& c) { return c.IsIntensifierAvailable(); },
};

// Sets one bit per key: KeySet({3, 5}) is 8 + 32 = 40. A key of 64 or more would shift past the
// word, which is not a constant expression, so the constants below would fail to compile.
constexpr std::uint64_t KeySet(std::initializer_list<std::uint32_t> keys) {
    std::uint64_t set = 0;
    for (std::uint32_t k : keys) set |= std::uint64_t{1} << k;
    return set;
}
// A key listed here also needs a case in BuildSparseList. Without one, Orva_IsSparseTable would
// say yes while Orva_GetParamSparseTable answered cverrNotSupported.
constexpr std::uint64_t kSparseKeys =
    KeySet({3, 4, 5, 6, 7, 8, 9, 12, 20, 24, 31, 32, 33, 34, 35, 36, 42, 43});
// Keys 6, 8, 9, 20, 31, 33, 34 and 35 are in both sets. The default case of SetValue asks for a
// list first, so it holds such a key to its list, while Limit takes the ends of a list only for a
// key that is absent here.
constexpr std::uint64_t kRangeKeys =
    KeySet({0, 1, 6, 8, 9, 13, 14, 15, 16, 19, 20, 21, 22, 23, 25, 26, 31, 33, 34, 35, 37, 39, 44});

// The bound comes first because shifting a 64-bit word by 64 or more is undefined; larger keys are
// simply not in the set.
bool InSet(std::uint64_t set, std::uint32_t key) { return key < 64 && ((set >> key) & 1u) != 0; }

// Pairs a readout frequency with the number that stands for it in a settings record.
struct SpeedCode {
    float mhz;
    std::uint32_t code;
};
// Codes do not follow the frequency: 20 MHz is 0, slower speeds count up to 3, and 40 and 30 MHz
// are 7 and 8. Each frequency and each code occurs once, so lookups work in both directions.
constexpr SpeedCode kSpeedCodes[] = {{2.5f, 3},  {5.0f, 2},  {10.0f, 1},
                                     {20.0f, 0}, {30.0f, 8}, {40.0f, 7}};

// The support test of one flavour: the checks, then the key's query.
template <std::size_t N>
Orva_Err SupportTest(const char* function, KeyFlavour flavour, Orva_Handle handle,
                     std::uint32_t key, const std::array<Query, N>& table) {
    // The caller passes its own __func__, so the trace carries the name of the exported call and
    // not of this helper.
    ApiTrace trace(function, flavour, key);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);
    // Must precede the table access, since operator[] does not check its index. The camera checks
    // run earlier, so a failing handle gives its own code even when the key is out of range too.
    if (key >= N) return trace.End(cverrNotSupported);
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    // A camera that is not a FireWire one gives a null fw; the && then skips the query, and the
    // answer is cverrNotSupported.
    const bool supported = fw != nullptr && table[key](*fw);
    return trace.End(supported ? cverrSuccess : cverrNotSupported);
}

// The support tests take a handle, so calls that start from a record fetch it from here. The
// record must already have passed RecordChecks or the same tests.
std::uint32_t RecordHandle(const Orva_Settings& s) { return s.data[Orva_SettingsHandleWord]; }

// The head of the classification tests: loaded, record, marker.
Orva_Err RecordChecks(const Orva_Settings* settings) {
    // Callers read the handle out of the record only after this succeeds, so the null test has to
    // stay ahead of everything that touches the record.
    if (Orva_Err e = CheckLoaded()) return e;
    if (!settings) return cverrInvalidParameterValue;
    if (!HasMarker(settings)) return cverrBadSettingsStructure;
    return cverrSuccess;
}

// The range test of the signed and 64-bit keys: every supported key is a range.
Orva_Err WideRangeTest(const char* function, KeyFlavour flavour, const Orva_Settings* settings,
                       std::uint32_t key, std::uint32_t count,
                       Orva_Err (*support)(Orva_Handle, std::uint32_t)) {
    ApiTrace trace(function, flavour, key);
    if (Orva_Err e = RecordChecks(settings)) return trace.End(e);
    if (key >= count) return trace.End(cverrNotSupported);
    // Only cverrNotSupported refuses. Another failure of the support test, such as one about the
    // handle, does not change the answer, so this call describes the key and does not vouch for
    // the camera.
    if (support(RecordHandle(*settings), key) == cverrNotSupported) {
        return trace.End(cverrNotSupported);
    }
    return trace.End(cverrSuccess);
}

// The signed and 64-bit keys have no sparse lists; a given size word is emptied.
Orva_Err NoSparseList(const char* function, KeyFlavour flavour, std::uint32_t key,
                      std::int32_t* size) {
    ApiTrace trace(function, flavour, key);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    // Happens only once the driver is loaded; before that the caller's size word keeps its value.
    // The two Is tests have no size word and pass null.
    if (size) *size = 0;
    return trace.End(cverrNotSupported);
}

void AppendIf(std::vector<std::uint32_t>& list, bool condition, std::uint32_t value) {
    if (condition) list.push_back(value);
}

// Appends in ascending order, 11 entries at most. Limit reports the first and last entry as
// minimum and maximum, so the order has to stay ascending.
void AppendFormats(std::vector<std::uint32_t>& list, const CorvantaFWCamera& c, bool postProcess) {
    const bool deep = c.GetMaxBitDepth() > 8;
    list.push_back(0);
    AppendIf(list, deep, 1);
    list.push_back(2);
    AppendIf(list, deep, 3);
    const bool mono = c.GetCCDImageFormat() == 1;
    const bool wheel = mono && c.IsRGBFilterSupported();
    // Depth governs only 1 and 3 in this branch. A camera of 8 bits without the wheel gets 0, 2,
    // 4, 5; a deeper one with the wheel gets 0 to 3 and 6 to 12.
    if (!postProcess) {
        if (wheel) {
            for (std::uint32_t f = 6; f <= 12; ++f) list.push_back(f);
        } else {
            list.insert(list.end(), {4, 5});
        }
        return;
    }
    // A sensor reporting format 2 gets 4, and 5 when deep; one with the wheel gets 6, and 7 when
    // deep. Both then share 8 to 12, where 10 again needs the depth. With 8 bits and format 2 the
    // list is 0, 2, 4, 8, 9, 11, 12.
    if (c.GetCCDImageFormat() == 2) {
        list.push_back(4);
        AppendIf(list, deep, 5);
    } else if (!wheel) {
        // Neither kind of colour: the list ends with the entries both branches share, 0 and 2,
        // plus 1 and 3 when deep.
        return;
    } else {
        list.push_back(6);
        AppendIf(list, deep, 7);
    }
    list.insert(list.end(), {8, 9});
    AppendIf(list, deep, 10);
    list.insert(list.end(), {11, 12});
}

// The sparse list of key on camera c; false for a key without one.
bool BuildSparseList(const CorvantaFWCamera& c, Orva_Param key, std::vector<std::uint32_t>& list) {
    // Some cases assign the list and AppendFormats adds to it, so the caller hands in an empty
    // one.
    switch (key) {
        case cvprmBinning:
            c.GetSymmetricalBinningModes(list);
            return true;
        case cvprmHorizontalBinning:
            c.GetHorizontalBinningModes(list);
            return true;
        case cvprmVerticalBinning:
            c.GetVerticalBinningModes(list);
            return true;
        case cvprmReadoutSpeed: {
            std::vector<float> modes;
            c.GetReadoutFrequencyModes(modes);
            // Walks the frequencies backwards, so modes of 5, 10 and 20 MHz give the codes 0, 1,
            // 2. CameraLimits takes its maximum from the first frequency, which is the last code
            // here; the two must keep agreeing.
            for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
                std::uint32_t code = 0;
                // A frequency without a code is left out of the list, since a record could not
                // express it.
                if (ReadoutSpeedCode(*it, code)) list.push_back(code);
            }
            return true;
        }
        case cvprmTriggerType:
            c.GetTriggerModes(list);
            return true;
        case cvprmColorWheel:
            // The list skips 2, although 2 lies inside the limits 0 to 3 that CameraLimits reports
            // for this key.
            list = {0, 1, 3};
            return true;
        case cvprmCoolerActive:
        case cvprmBlackoutMode:
        case cvprmHighSensitivityMode:
        case cvprmDitherMode:
        case cvprmHighGainMode:
            list = {0, 1};
            return true;
        case cvprmImageFormat:
            AppendFormats(list, c, false);
            return true;
        case cvprmSyncb:
            c.GetSyncBModes(list);
            return true;
        case cvprmCameraMode:
            list = {0};
            AppendIf(list, c.IsRTVModeSupported(), 1);
            return true;
        case cvprmPostProcessBayerAlgorithm:
        case cvprmFan:
            // CameraLimits gives 1 and 4 for the same two keys; change both places together.
            list = {1, 2, 3, 4};
            return true;
        case cvprmPostProcessImageFormat:
            AppendFormats(list, c, true);
            return true;
        case cvprmReadoutPort:
            list = {1};
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace CV {

// On false, code keeps its old value, so callers must test the result before using it.
bool ReadoutSpeedCode(float mhz, std::uint32_t& code) {
    // The camera reports its frequencies from the same exact values, so an
    // exact comparison finds them; any other frequency has no code.
    for (const SpeedCode& s : kSpeedCodes) {
        if (s.mhz == mhz) {
            code = s.code;
            return true;
        }
    }
    return false;
}

// The reverse lookup; mhz is likewise written only when the code is found.
bool ReadoutSpeedMHz(std::uint32_t code, float& mhz) {
    for (const SpeedCode& s : kSpeedCodes) {
        if (s.code == code) {
            mhz = s.mhz;
            return true;
        }
    }
    return false;
}

// Reads the key's list through the exported call, so a failure of any check there comes back
// unchanged and value is not looked at. A list of more than 30 entries would also fail here, with
// cverrInvalidParameterValue.
Orva_Err CheckSparseTableEntry(Orva_Settings* settings, Orva_Param key, std::uint32_t value) {
    std::array<std::uint32_t, 30> table{};
    std::int32_t size = static_cast<std::int32_t>(table.size());
    if (Orva_Err e = Orva_GetParamSparseTable(settings, key, table.data(), &size)) return e;
    // The call has replaced the capacity in size with the number of entries. Searching the whole
    // array would match 0 against the unused slots: with the list 1, 2, 3, 4 the value 0 would
    // pass.
    const auto end = table.begin() + size;
    return std::find(table.begin(), end, value) != end ? cverrSuccess : cverrInvalidParameterValue;
}

Orva_Err CheckRangeTableEntry(Orva_Settings* settings, Orva_Param key, std::uint32_t value) {
    std::uint32_t max = 0, min = 0;
    if (Orva_Err e = Orva_GetParamMax(settings, key, &max)) return e;
    if (Orva_Err e = Orva_GetParamMin(settings, key, &min)) return e;
    // Both ends are allowed: with limits 1 and 1000, the value 1000 passes while 0 and 1001 are
    // refused.
    return value < min || value > max ? cverrInvalidParameterValue : cverrSuccess;
}

}  // namespace CV

ORVA_EXPORT Orva_Err Orva_IsParamSupported(Orva_Handle handle, Orva_Param key) {
    return SupportTest(__func__, KeyFlavour::Param32, handle, key, kSupport);
}

// N comes from the table passed in, so the key bound follows the length of the table without a
// separate constant.
ORVA_EXPORT Orva_Err Orva_IsParamS32Supported(Orva_Handle handle, Orva_ParamS32 key) {
    return SupportTest(__func__, KeyFlavour::ParamS32, handle, key, kSupportS32);
}

ORVA_EXPORT Orva_Err Orva_IsParam64Supported(Orva_Handle handle, Orva_Param64 key) {
    return SupportTest(__func__, KeyFlavour::Param64, handle, key, kSupport64);
}

ORVA_EXPORT Orva_Err Orva_IsSparseTable(Orva_Settings* settings, Orva_Param key) {
    ApiTrace trace(__func__, KeyFlavour::Param32, key);
    if (Orva_Err e = RecordChecks(settings)) return trace.End(e);
    if (key >= cvprmParam32Count) return trace.End(cverrNotSupported);
    // A failure other than cverrNotSupported lets the call go on, and the fixed key set then
    // decides.
    if (Orva_IsParamSupported(RecordHandle(*settings), key) == cverrNotSupported) {
        return trace.End(cverrNotSupported);
    }
    return trace.End(InSet(kSparseKeys, key) ? cverrSuccess : cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_IsRangeTable(Orva_Settings* settings, Orva_Param key) {
    ApiTrace trace(__func__, KeyFlavour::Param32, key);
    if (Orva_Err e = RecordChecks(settings)) return trace.End(e);
    // Runs ahead of the bound below, which still has work to do: with a failing handle the support
    // test ends before it looks at the key and does not answer cverrNotSupported.
    if (Orva_IsParamSupported(RecordHandle(*settings), key) == cverrNotSupported) {
        return trace.End(cverrNotSupported);
    }
    if (key >= cvprmParam32Count) return trace.End(cverrNotSupported);
    return trace.End(InSet(kRangeKeys, key) ? cverrSuccess : cverrNotSupported);
}

ORVA_EXPORT Orva_Err Orva_IsSparseTableS32(Orva_Settings*, Orva_ParamS32 key) {
    return NoSparseList(__func__, KeyFlavour::ParamS32, key, nullptr);
}

ORVA_EXPORT Orva_Err Orva_IsRangeTableS32(Orva_Settings* settings, Orva_ParamS32 key) {
    return WideRangeTest(__func__, KeyFlavour::ParamS32, settings, key, cvprmS32Count,
                         Orva_IsParamS32Supported);
}

ORVA_EXPORT Orva_Err Orva_IsSparseTable64(Orva_Settings*, Orva_Param64 key) {
    return NoSparseList(__func__, KeyFlavour::Param64, key, nullptr);
}

ORVA_EXPORT Orva_Err Orva_IsRangeTable64(Orva_Settings* settings, Orva_Param64 key) {
    return WideRangeTest(__func__, KeyFlavour::Param64, settings, key, cvprm64Count,
                         Orva_IsParam64Supported);
}

// On entry *size is the capacity of table, on success the number of entries written.
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable(Orva_Settings* settings, Orva_Param key,
                                              uint32_t* table, int32_t* size) {
    ApiTrace trace(__func__, KeyFlavour::Param32, key);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    if (!settings || !table || !size) return trace.End(cverrInvalidParameterValue);
    if (!HasMarker(settings)) return trace.End(cverrBadSettingsStructure);
    const std::shared_ptr<CvCamera> camera = CameraOfSettings(*settings);
    // A missing camera and a closed one get the same answer; the code from CheckOpen is not passed
    // on.
    if (!camera || CheckOpen(*camera)) return trace.End(cverrBadSettingsStructure);
    // A zero capacity succeeds without writing anything and before the key is looked at, so this
    // success does not show that the key has a list.
    if (*size == 0) return trace.End(cverrSuccess);
    if (*size < 0) return trace.End(cverrNotSupported);
    // The two tests are read differently: the support test refuses only with cverrNotSupported,
    // whereas the sparse test must succeed outright.
    if (Orva_IsParamSupported(RecordHandle(*settings), key) == cverrNotSupported ||
        Orva_IsSparseTable(settings, key) != cverrSuccess) {
        return trace.End(cverrNotSupported);
    }
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    std::vector<std::uint32_t> list;
    if (!fw || !BuildSparseList(*fw, key, list)) return trace.End(cverrNotSupported);
    // Entries go in while they fit; a list longer than the table stops there.
    const std::size_t capacity = static_cast<std::size_t>(*size);
    std::copy_n(list.begin(), std::min(capacity, list.size()), table);
    // The caller gets a filled table but an unchanged *size. With capacity 2 and the list 1, 2, 3,
    // 4, the table holds 1, 2 and *size stays 2.
    if (list.size() > capacity) return trace.End(cverrInvalidParameterValue);
    *size = static_cast<std::int32_t>(list.size());
    OrvaDebugOutputSparseTable(__func__, key, table, *size);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_GetParamSparseTableS32(Orva_Settings*, Orva_ParamS32 key, int32_t*,
                                                 int32_t* size) {
    return NoSparseList(__func__, KeyFlavour::ParamS32, key, size);
}

ORVA_EXPORT Orva_Err Orva_GetParamSparseTable64(Orva_Settings*, Orva_Param64 key, uint64_t*,
                                                int32_t* size) {
    return NoSparseList(__func__, KeyFlavour::Param64, key, size);
}
