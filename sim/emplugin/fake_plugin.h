// The simulated controller-manager plug-in "libRowanix.so": what its test
// programs use to describe the controllers it creates and to read back what
// the library asked of them.
//
// A controller is an object whose first word points at its table of entries;
// entry N is the N-th pointer-sized slot and is called with the controller
// first. Entries this fake does not serve are null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {

// Forgets every controller, description and recorded call, and takes the
// defaults: every answer 0 but apply and the video entries (1), interrupt
// count 0, controllers created.
__attribute__((visibility("default"))) void RowanixFake_Reset();
// The interface kind entry 197 answers.
__attribute__((visibility("default"))) void RowanixFake_SetInterfaceKind(std::int32_t kind);
// What an entry without arguments (or with plain integers) answers, by entry
// number: 1 apply, 135 and 136 frame width and height, 139 model code, 192
// secondary model code, 197 interface kind, 18, 19, 310 and 311 the video
// output's entries.
__attribute__((visibility("default"))) void RowanixFake_SetAnswer(std::int32_t entry,
                                                                  std::int32_t value);
// The video look-up table last loaded (as many levels as its depth gives):
// copies at most capacity bytes into out and returns its whole length.
__attribute__((visibility("default"))) std::uint32_t RowanixFake_VideoTable(std::uint8_t* out,
                                                                            std::uint32_t capacity);
// The regions entry 168 reads back, six values each: first row, first
// column, last row, last column (counted from 1), serial and parallel binning.
__attribute__((visibility("default"))) void RowanixFake_SetRegions(const std::int32_t* values,
                                                                   std::uint32_t count);
// Whether the factory hands out a controller (else null).
__attribute__((visibility("default"))) void RowanixFake_SetCreates(bool creates);
// The count the interrupt-count entry (382) answers.
__attribute__((visibility("default"))) void RowanixFake_SetInterruptCount(std::uint32_t count);
// The last integer value set through entry 9 for a parameter number; false when
// none was set.
__attribute__((visibility("default"))) bool RowanixFake_IntegerSet(std::uint32_t param,
                                                                   std::intptr_t* value);
// Describes parameter number param with a 52-byte record (count, type,
// five doubles from byte 8, access); null forgets the description. The
// describe entry (21) answers 1 for a described number, else 0.
__attribute__((visibility("default"))) void RowanixFake_Describe(std::uint32_t param,
                                                                 const void* info);
// The values the integer and double read entries (13 and 12) give for a
// number; the integer write (9) changes the integer value as well.
__attribute__((visibility("default"))) void RowanixFake_SetValue(std::uint32_t param,
                                                                 std::int32_t value);
__attribute__((visibility("default"))) void RowanixFake_SetDoubleValue(std::uint32_t param,
                                                                       double value);
// The values of an enumerated parameter: entry 23 and the enumeration export
// give the index-th; the string export answers "<number>:<value>".
__attribute__((visibility("default"))) void RowanixFake_SetEnumValues(std::uint32_t param,
                                                                      const std::int32_t* values,
                                                                      std::uint32_t count);
// The speed code (entry 142) and ADC code (entry 148) the controller answers
// while its speed selector (number 95 or 96, whichever was written last)
// holds value.
__attribute__((visibility("default"))) void RowanixFake_SetSpeed(std::int32_t value,
                                                                 std::int32_t speedCode,
                                                                 std::int32_t adcCode);
// The status the read entries (default 1) and the write entries (default 1)
// answer.
__attribute__((visibility("default"))) void RowanixFake_SetReadStatus(std::int32_t status);
__attribute__((visibility("default"))) void RowanixFake_SetWriteStatus(std::int32_t status);
// Controllers created and not yet destroyed.
__attribute__((visibility("default"))) std::int32_t RowanixFake_LiveControllers();
// The calls received, one text each ("create 1 20", "stop 65535", ...), in order.
__attribute__((visibility("default"))) std::uint32_t RowanixFake_CallCount();
__attribute__((visibility("default"))) const char* RowanixFake_Call(std::uint32_t index);

// --- CCD and shutter settings (param_entries.cpp) ---
// The clear cycles entry 38 answers (entry 37 changes them as well).
__attribute__((visibility("default"))) void RowanixFake_SetClearCycles(std::int32_t cycles);
// The set point in degrees and the status entry 339 answers (entry 340
// changes the set point as well).
__attribute__((visibility("default"))) void RowanixFake_SetSetPoint(double degrees,
                                                                    std::int32_t status);
}

namespace orva::sim::emplugin {

inline std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (std::uint32_t i = 0; i < RowanixFake_CallCount(); ++i)
        calls.emplace_back(RowanixFake_Call(i));
    return calls;
}

}  // namespace orva::sim::emplugin
