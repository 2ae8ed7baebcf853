// The simulated controller-manager plug-in: the factory and query exports the
// library looks up, and controller objects whose entry tables serve the
// entries the library calls. Built twice: once whole, and once without the
// manager's create export (ROWANIX_WITHOUT_CREATE).
#include "sim/emplugin/fake_plugin.h"
#include "sim/emplugin/fake_entries.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

// Simulated controllers are served from one shared state: the RowanixFake_ functions set what they
// answer, the factory export makes objects that point at a common table of functions, and those
// functions read or change the state when called through their slots. The controller argument
// selects no data, so two live controllers see the same values. Most calls that change or command
// something also leave a text in the call list, which tests read back in order. A test resets
// first, then sets its answers, and then lets the library create a controller. One lock guards the
// state except for the atomic interrupt count, and it is taken anew by Record and Answer, so
// neither is called with it held.
#define ROWANIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace orva::sim::emplugin {
namespace {

// Parameter numbers are the low 16 bits of what callers pass, so 0x0002005F and 95 name the same
// parameter. The mask also sizes the arrays indexed by number (65536 elements), which keeps a
// masked number in range.
constexpr std::uint32_t kParamMask = 0xFFFF;
// The parameter description record: two 32-bit words, five doubles, one
// 32-bit word, packed.
constexpr std::size_t kInfoBytes = 52;
// Compared with the second 32-bit word of a description record, at byte 4.
constexpr std::uint32_t kDoubleType = 4;
// The status of an integer write to a parameter described as a double, whatever write status the
// test has set.
constexpr std::int32_t kWriteInvalid = 2;
// Writes to either number land in the same selectorValue, so the later write decides which speed
// is current.
constexpr std::uint32_t kSelector = 95, kSpareSelector = 96;

struct Controller;

struct State {
    sys::CheckedMutex lock;
    // The texts stay in place until a reset clears them, which is what lets RowanixFake_Call hand
    // out pointers into them.
    std::deque<std::string> calls GUARDED_BY(lock);
    // The last value passed to entry 9 for each number, at full pointer width and kept even when
    // the write is refused. integerSet tells a written 0 from no write at all.
    std::array<std::intptr_t, kParamMask + 1> integers GUARDED_BY(lock){};
    std::array<bool, kParamMask + 1> integerSet GUARDED_BY(lock){};
    // Indexed by entry number. Functions that return a fixed status or take their result from
    // other fields don't look here.
    std::array<std::int32_t, kEntries> answers GUARDED_BY(lock){};
    std::vector<std::uint8_t> videoTable GUARDED_BY(lock);
    // Set by entry 343 and used by entry 244 to size the table it copies, so the depth has to be
    // given first.
    std::int32_t videoDepth GUARDED_BY(lock) = 0;
    std::vector<std::array<std::int32_t, 6>> regions GUARDED_BY(lock);
    bool creates GUARDED_BY(lock) = true;
    // Raised by the factory and lowered by entry 5. A reset leaves it alone, so controllers still
    // alive across a reset stay counted.
    std::int32_t live GUARDED_BY(lock) = 0;
    std::map<std::uint32_t, std::array<std::uint8_t, kInfoBytes>> descriptions GUARDED_BY(lock);
    // What entry 13 reads, cut to 32 bits. Both entry 9 and RowanixFake_SetValue write it, unlike
    // integers, which only entry 9 changes.
    std::map<std::uint32_t, std::int32_t> values GUARDED_BY(lock);
    std::map<std::uint32_t, double> doubles GUARDED_BY(lock);
    std::map<std::uint32_t, std::vector<std::int32_t>> enumValues GUARDED_BY(lock);
    // Keyed by the selector's value; the pair holds the speed code first and the ADC code second.
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> speeds GUARDED_BY(lock);
    std::int32_t selectorValue GUARDED_BY(lock) = 0;
    std::int32_t readStatus GUARDED_BY(lock) = 1;
    std::int32_t writeStatus GUARDED_BY(lock) = 1;
    // Atomic so that it can be set and read without the lock.
    std::atomic<std::uint32_t> interruptCount{0};
};

// Built on first use, which the language makes thread-safe, so it also exists for a caller that
// runs during static initialisation.
State& Fake() {
    static State state;
    return state;
}

}  // namespace

// Takes the lock itself, so callers record before they lock. The text is therefore in the list
// before the call's effect on the state can be seen.
void Record(const std::string& call) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    s.calls.push_back(call);
}

namespace {

// The controller object: its first word points at its entry table.
struct Controller {
    // Has to stay the first member: callers hold only a void pointer and find the table at offset
    // 0.
    void* const* entries;
    std::uint32_t ordinal;
};

// --- entries ------------------------------------------------------------------------------
void Destroy(void* controller) {
    Record("destroy");
    {
        State& s = Fake();
        sys::CheckedLock hold(s.lock);
        --s.live;
    }
    delete static_cast<Controller*>(controller);
}

// Notes the raw value first and decides afterwards whether the parameter accepts it. A refused
// write thus shows in the call list and in RowanixFake_IntegerSet, while the value read back and
// the speed selector stay as they were.
std::int32_t SetInteger(void*, std::uint32_t param, std::intptr_t value) {
    Record("set " + std::to_string(param & kParamMask) + " " + std::to_string(value));
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    s.integers[param & kParamMask] = value;
    s.integerSet[param & kParamMask] = true;
    // A parameter described as a double takes no integer write.
    const auto it = s.descriptions.find(param & kParamMask);
    // Stays 0 for a number without a description, which lets the write through. The type is copied
    // out with memcpy because the record is a plain byte array with no alignment for a 32-bit
    // read.
    std::uint32_t type = 0;
    if (it != s.descriptions.end()) std::memcpy(&type, it->second.data() + 4, sizeof type);
    if (type == kDoubleType) return kWriteInvalid;
    s.values[param & kParamMask] = static_cast<std::int32_t>(value);
    // Moves the selector that SpeedCode looks up. This happens only on a write through entry 9,
    // not when a test sets the value directly.
    if ((param & kParamMask) == kSelector || (param & kParamMask) == kSpareSelector)
        s.selectorValue = static_cast<std::int32_t>(value);
    // A failing status set by the test changes only the answer; the value has been stored by now.
    return s.writeStatus;
}

// Stores the value without looking at the description. The recorded text has six decimals, so
// 0.1234567 is listed as 0.123457 while the stored double keeps its precision.
std::int32_t SetDouble(void*, std::uint32_t param, double value) {
    Record("set double " + std::to_string(param & kParamMask) + " " + std::to_string(value));
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    s.doubles[param & kParamMask] = value;
    return s.writeStatus;
}

// Leaves the output untouched when the number has no value, yet still answers the read status, so
// a caller can't tell the two cases apart by the status. With a failing status a known value is
// still written.
std::int32_t GetInteger(void*, std::uint32_t param, std::uint32_t* value) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    const auto it = s.values.find(param & kParamMask);
    if (it != s.values.end()) *value = static_cast<std::uint32_t>(it->second);
    return s.readStatus;
}

// Follows the same rule as GetInteger, from the separate map of doubles: an integer set for the
// same number is not seen here.
std::int32_t GetDouble(void*, std::uint32_t param, double* value) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    const auto it = s.doubles.find(param & kParamMask);
    if (it != s.doubles.end()) *value = it->second;
    return s.readStatus;
}

// The speed or ADC code of the selected speed.
template <bool Adc>
std::int32_t SpeedCode(void*) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    // After RowanixFake_SetSpeed(2, 17, 5) and a write of 2 to parameter 95, entry 142 answers 17
    // and entry 148 answers 5. A selector value without a speed gives 0 for both.
    const auto it = s.speeds.find(s.selectorValue);
    if (it == s.speeds.end()) return 0;
    return Adc ? it->second.second : it->second.first;
}

std::int32_t EnumValue(void*, std::uint32_t param, std::int32_t index, std::int32_t* value) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    const auto it = s.enumValues.find(param & kParamMask);
    // The negative test has to come before the cast, which would turn -1 into a huge index. On any
    // refusal the output keeps its content.
    if (it == s.enumValues.end() || index < 0 ||
        static_cast<std::size_t>(index) >= it->second.size() || value == nullptr)
        return 0;
    *value = it->second[static_cast<std::size_t>(index)];
    return 1;
}

// Copies the whole 52-byte record, so info must have room for it and must not be null; the
// Ashgrove_IsAvail export tests for null before it calls this. An undescribed number answers 0 and
// writes nothing.
std::int32_t Describe(void*, std::uint32_t param, void* info) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    const auto it = s.descriptions.find(param & kParamMask);
    if (it == s.descriptions.end()) return 0;
    std::memcpy(info, it->second.data(), kInfoBytes);
    return 1;
}

// Takes the lock, so the caller must have released it. The entry number is used as an index
// without a range check; the callers pass constants.
std::int32_t Answer(int entry) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    return s.answers[static_cast<std::size_t>(entry)];
}

// Entries without arguments: recorded, and answered as the test set them.
template <int N>
std::int32_t Plain(void*) {
    Record("entry " + std::to_string(N));
    return Answer(N);
}

// Entries with one integer: recorded with it.
template <int N>
std::int32_t WithInteger(void*, std::int32_t value) {
    Record("entry " + std::to_string(N) + " " + std::to_string(value));
    // Entry 343 also keeps its argument as the depth for the next table load. The scope around the
    // lock ends before Answer takes it again.
    if (N == 343) {
        State& s = Fake();
        sys::CheckedLock hold(s.lock);
        s.videoDepth = value;
    }
    return Answer(N);
}

// Entries the library reads often: answered without a record.
template <int N>
std::int32_t Quiet(void*) {
    return Answer(N);
}

std::int32_t VideoSet(void*, std::int16_t id, std::int32_t value) {
    Record("video set " + std::to_string(id) + " " + std::to_string(value));
    return Answer(18);
}

std::int32_t VideoGet(void*, std::int16_t id, std::int16_t attribute, void* value) {
    Record("video get " + std::to_string(id) + " " + std::to_string(attribute));
    // The value is made from both arguments so that a test can see they arrived: id 3 with
    // attribute 7 gives 307. It is written as 32 bits whatever the attribute.
    if (value != nullptr) *static_cast<std::int32_t*>(value) = id * 100 + attribute;
    return Answer(19);
}

// Reads back region number (from 1): first row, first column, last row,
// last column, then the binnings.
std::int32_t ReadRegion(void*, std::int32_t* rect, std::int32_t* sbin, std::int32_t* pbin,
                        std::int32_t number) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    // Numbers count from 1, so 0 and anything past the last region answer 0 and leave the outputs
    // unwritten. With two regions, number 2 reads index 1.
    if (number < 1 || static_cast<std::size_t>(number) > s.regions.size()) return 0;
    const auto& r = s.regions[static_cast<std::size_t>(number - 1)];
    std::copy_n(r.begin(), 4, rect);
    *sbin = r[4];
    *pbin = r[5];
    return 1;
}

// Loads the video table: as many bytes as the depth given before says.
std::int32_t VideoTable(void*, const std::uint8_t* table) {
    Record("entry 244");
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    // Depth 0 gives 256 bytes, 4 gives 4096 and 7 gives 32768; a depth outside 0 to 7 falls back
    // to 4096. The caller's table must hold at least that many bytes, since all of them are
    // copied.
    const std::size_t levels =
        s.videoDepth >= 0 && s.videoDepth <= 7 ? std::size_t{256} << s.videoDepth : 4096;
    s.videoTable.assign(table, table + levels);
    return 1;
}

std::int32_t Stop(void*, std::uint32_t mask) {
    Record("stop " + std::to_string(mask));
    return 1;
}

// Takes no lock and leaves no record, so polling it doesn't fill the call list.
std::uint32_t InterruptCount(void*) { return Fake().interruptCount.load(); }

// Built once and shared by every controller. Being static, it outlives the objects that point into
// it. Slots not assigned here or by AddParamEntries keep the null they were initialised with.
const std::array<void*, kEntries>& EntryTable() {
    static const std::array<void*, kEntries> table = [] {
        std::array<void*, kEntries> t{};
        t[5] = reinterpret_cast<void*>(&Destroy);
        t[8] = reinterpret_cast<void*>(&SetDouble);
        t[9] = reinterpret_cast<void*>(&SetInteger);
        t[12] = reinterpret_cast<void*>(&GetDouble);
        t[13] = reinterpret_cast<void*>(&GetInteger);
        t[21] = reinterpret_cast<void*>(&Describe);
        t[23] = reinterpret_cast<void*>(&EnumValue);
        t[142] = reinterpret_cast<void*>(&SpeedCode<false>);
        t[148] = reinterpret_cast<void*>(&SpeedCode<true>);
        t[53] = reinterpret_cast<void*>(&WithInteger<53>);
        t[1] = reinterpret_cast<void*>(&Plain<1>);
        t[3] = reinterpret_cast<void*>(&Plain<3>);
        t[18] = reinterpret_cast<void*>(&VideoSet);
        t[19] = reinterpret_cast<void*>(&VideoGet);
        t[135] = reinterpret_cast<void*>(&Quiet<135>);
        t[136] = reinterpret_cast<void*>(&Quiet<136>);
        t[139] = reinterpret_cast<void*>(&Quiet<139>);
        t[168] = reinterpret_cast<void*>(&ReadRegion);
        t[192] = reinterpret_cast<void*>(&Quiet<192>);
        t[197] = reinterpret_cast<void*>(&Quiet<197>);
        t[232] = reinterpret_cast<void*>(&WithInteger<232>);
        t[244] = reinterpret_cast<void*>(&VideoTable);
        t[248] = reinterpret_cast<void*>(&WithInteger<248>);
        t[262] = reinterpret_cast<void*>(&WithInteger<262>);
        t[264] = reinterpret_cast<void*>(&WithInteger<264>);
        t[276] = reinterpret_cast<void*>(&WithInteger<276>);
        t[310] = reinterpret_cast<void*>(&Plain<310>);
        t[311] = reinterpret_cast<void*>(&Plain<311>);
        t[343] = reinterpret_cast<void*>(&WithInteger<343>);
        t[345] = reinterpret_cast<void*>(&WithInteger<345>);
        t[210] = reinterpret_cast<void*>(&Stop);
        t[382] = reinterpret_cast<void*>(&InterruptCount);
        // Fills the slots that param_entries.cpp serves. It runs last, so a number assigned in
        // both places would end up with that file's function.
        AddParamEntries(t);
        return t;
    }();
    return table;
}

}  // namespace
}  // namespace orva::sim::emplugin

using namespace orva::sim::emplugin;

// --- the plug-in's exports ------------------------------------------------------------------
#ifndef ROWANIX_WITHOUT_CREATE
ROWANIX_EXPORT std::int32_t Create_controllermanager_export() {
    Record("create manager");
    return 1;
}
#endif

// Only leaves a record; controllers still alive are neither freed nor uncounted.
ROWANIX_EXPORT std::int32_t Destroy_controllermanager_export() {
    Record("destroy manager");
    return 1;
}

// Records the request before looking at creates, so a refused creation is listed too. The caller
// owns the object returned and gives it up through entry 5. The last argument is neither read nor
// written.
ROWANIX_EXPORT void* Ashgrove_CreateControllerNvram(std::int32_t kind, std::uint32_t ordinal,
                                                    std::uint32_t size, std::uint32_t*) {
    Record("create " + std::to_string(kind) + " " + std::to_string(ordinal) + " " +
           std::to_string(size));
    State& s = Fake();
    {
        orva::sys::CheckedLock hold(s.lock);
        if (!s.creates) return nullptr;
        // Counted in the same locked section as the test of creates, so a refused request never
        // changes the count.
        ++s.live;
    }
    return new Controller{EntryTable().data(), ordinal};
}

// Screens both pointers because Describe copies into info unchecked. Otherwise it gives the same
// result as entry 21.
ROWANIX_EXPORT std::int32_t Ashgrove_IsAvail(void* controller, std::uint32_t param, void* info) {
    return controller != nullptr && info != nullptr ? Describe(controller, param, info) : 0;
}
// Only the controller is tested here; EnumValue refuses a null value itself.
ROWANIX_EXPORT std::int32_t Ashgrove_GetEnumParam(void* controller, std::uint32_t param,
                                                  std::int32_t index, std::int32_t* value) {
    return controller != nullptr ? EnumValue(controller, param, index, value) : 0;
}
ROWANIX_EXPORT std::uint16_t Ashgrove_GetEnumString(std::uint32_t param, std::int32_t value,
                                                    char* text, std::int32_t length) {
    if (text == nullptr || length <= 0) return 0;
    // Parameter 0x1005F with value 3 gives "95:3". A short buffer gets a cut but terminated text,
    // and the answer is still 1: length 3 leaves "95".
    std::snprintf(text, static_cast<std::size_t>(length), "%u:%d",
                  static_cast<unsigned>(param & kParamMask), value);
    return 1;
}
ROWANIX_EXPORT std::int32_t Ashgrove_GetLinear_Base(void*, std::uint32_t, std::uint32_t) {
    return 0;
}

// --- what the test programs drive -----------------------------------------------------------
void RowanixFake_Reset() {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    // Ends the life of every pointer RowanixFake_Call has returned.
    s.calls.clear();
    s.integers.fill(0);
    s.integerSet.fill(false);
    s.answers.fill(0);
    // These entries start out succeeding, as the zero fill above would otherwise make them answer
    // 0.
    s.answers[1] = 1;  // apply succeeds
    s.answers[18] = 1;
    s.answers[19] = 1;
    s.answers[310] = 1;
    s.answers[311] = 1;
    s.videoTable.clear();
    s.videoDepth = 0;
    s.regions.clear();
    s.creates = true;
    s.descriptions.clear();
    s.values.clear();
    s.doubles.clear();
    s.enumValues.clear();
    s.speeds.clear();
    s.selectorValue = 0;
    s.readStatus = 1;
    s.writeStatus = 1;
    s.interruptCount = 0;
    // Runs with this state's lock held and takes the lock of the settings inside it. The entries
    // there call Record before they take their own lock, so the two are never nested the other way
    // round.
    ResetParamEntries();
}

// Reads exactly 52 bytes from info. A type of 4 in the record also makes entry 9 refuse integer
// writes to this number from now on.
void RowanixFake_Describe(std::uint32_t param, const void* info) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    if (info == nullptr) {
        s.descriptions.erase(param & kParamMask);
        return;
    }
    std::memcpy(s.descriptions[param & kParamMask].data(), info, kInfoBytes);
}

// Acts as the controller's own value, not as a write: it leaves no record, RowanixFake_IntegerSet
// doesn't report it, and the speed selector stays put.
void RowanixFake_SetValue(std::uint32_t param, std::int32_t value) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.values[param & kParamMask] = value;
}

void RowanixFake_SetDoubleValue(std::uint32_t param, double value) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.doubles[param & kParamMask] = value;
}

void RowanixFake_SetReadStatus(std::int32_t status) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.readStatus = status;
}

void RowanixFake_SetWriteStatus(std::int32_t status) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.writeStatus = status;
}

void RowanixFake_SetInterfaceKind(std::int32_t kind) { RowanixFake_SetAnswer(197, kind); }

void RowanixFake_SetAnswer(std::int32_t entry, std::int32_t value) {
    // An entry number outside the table is ignored without notice.
    if (entry < 0 || static_cast<std::size_t>(entry) >= kEntries) return;
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.answers[static_cast<std::size_t>(entry)] = value;
}

// Replaces all regions with count groups of six; the second group is values[6] to values[11]. A
// count of 0 leaves none, and entry 168 then answers 0 for every number.
void RowanixFake_SetRegions(const std::int32_t* values, std::uint32_t count) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.regions.assign(count, {});
    for (std::uint32_t i = 0; i < count; ++i) std::copy_n(values + 6 * i, 6, s.regions[i].begin());
}

std::uint32_t RowanixFake_VideoTable(std::uint8_t* out, std::uint32_t capacity) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    // Copies what fits but returns the full length, so a caller with a capacity of 256 and a table
    // of 4096 sees that it got only a part.
    const std::size_t n = std::min<std::size_t>(capacity, s.videoTable.size());
    std::copy_n(s.videoTable.begin(), n, out);
    return static_cast<std::uint32_t>(s.videoTable.size());
}

void RowanixFake_SetCreates(bool creates) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.creates = creates;
}

void RowanixFake_SetInterruptCount(std::uint32_t count) { Fake().interruptCount = count; }

// Tells whether entry 9 was called for the number since the last reset. A caller that only wants
// the yes or no may pass null.
bool RowanixFake_IntegerSet(std::uint32_t param, std::intptr_t* value) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    if (!s.integerSet[param & kParamMask]) return false;
    if (value != nullptr) *value = s.integers[param & kParamMask];
    return true;
}

std::int32_t RowanixFake_LiveControllers() {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    return s.live;
}

std::uint32_t RowanixFake_CallCount() {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    return static_cast<std::uint32_t>(s.calls.size());
}

// The pointer stays good until the next reset. An index past the end gives an empty text, not
// null.
const char* RowanixFake_Call(std::uint32_t index) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    // A deque keeps its elements in place while calls are appended.
    return index < s.calls.size() ? s.calls[index].c_str() : "";
}

// Replaces the earlier list. A count of 0 leaves a list in which no index is valid, so entry 23
// answers 0.
void RowanixFake_SetEnumValues(std::uint32_t param, const std::int32_t* values,
                               std::uint32_t count) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.enumValues[param & kParamMask].assign(values, values + count);
}

void RowanixFake_SetSpeed(std::int32_t value, std::int32_t speedCode, std::int32_t adcCode) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.speeds[value] = {speedCode, adcCode};
}
