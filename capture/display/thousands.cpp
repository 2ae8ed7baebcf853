/*
 * Groups digits with commas and strips them again. Insertion splits the text at the first point,
 * groups both sides through one helper into a local string and copies that out only once the size
 * checks have passed. Removal compacts the text in place.
 */
#include "capture/display/thousands.h"

#include <cstring>
#include <string>
#include <string_view>

#include "capture/display/ccd_names.h"

namespace orva::capture {

namespace {

// Appends digits in groups: the first group is firstGroup long, the others 3.
void AppendGroups(std::string& out, std::string_view digits, std::size_t firstGroup) {
    std::size_t at = 0;
    std::size_t group = firstGroup;
    while (at < digits.size()) {
        if (at > 0) out += ',';
        out.append(digits.substr(at, group));
        at += group;
        group = 3;
    }
}

// Length of the leftmost group, chosen so that what follows divides by three: 7 digits give 1
// (1,234,567), 6 digits give 3 (123,456).
std::size_t GroupOf(std::size_t length) { return length % 3 == 0 ? 3 : length % 3; }

}  // namespace

int InsertThousandsSeparators(const char* text, char* out, int outLength) {
    if (text == nullptr || out == nullptr || outLength < 0) return kErrBufferTooSmall;
    const std::string_view whole(text);
    if (static_cast<std::size_t>(outLength) < 2 * whole.size()) return kErrBufferTooSmall;

    const std::size_t point = whole.find('.');
    const std::string_view integer = whole.substr(0, point);
    std::string result;
    AppendGroups(result, integer, GroupOf(integer.size()));
    if (point != std::string_view::npos && point + 1 < whole.size()) {
        result += '.';
        // The fraction grouped from the left: every group but the last is 3 long.
        AppendGroups(result, whole.substr(point + 1), 3);
    }
    // Catches empty text with an outLength of 0, which passes the doubled-length test but still
    // needs a byte for the terminator.
    if (result.size() + 1 > static_cast<std::size_t>(outLength)) return kErrBufferTooSmall;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return kErrSuccess;
}

int RemoveThousandsSeparators(char* text) {
    if (text == nullptr) return kErrSuccess;
    char* write = text;
    for (const char* read = text; *read != '\0'; ++read) {
        // write never gets ahead of read, so only characters already read are overwritten.
        if (*read != ',') *write++ = *read;
    }
    *write = '\0';
    return kErrSuccess;
}

}  // namespace orva::capture
