/*
 * Turns a numeric sensor code into a sensor name from one fixed table, and carries the outcome of
 * a call as an error object. The code is the position in the table, and both lookups accept it
 * only below the count set in the profile. One lookup returns a view of the table's own text, the
 * other copies the name into a caller's buffer and reports failure through the error object.
 */
#include "capture/display/ccd_names.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "tessmar_profile.h"

namespace orva::capture {

namespace {

// Position is the code: 0 gives KAF1400 and 3 gives KAF4200, so inserting or reordering entries
// renames the sensors after that point.
constexpr std::array<std::string_view, 79> kCcdNames = {
    "KAF1400",
    "KAF1600",
    "KAF1600L",
    "KAF4200",
    "ICX085AL",
    "ICX085AK",
    "ICX285AL",
    "ICX285AK",
    "ICX205AL",
    "ICX205AK",
    "ICX252AQ",
    "S70311006",
    "ICX282AQ",
    "ICX407AL",
    "S70310908",
    "VQE3618L",
    "KAI-2001 Quartz Glass",
    "KAI-2001 No Glass",
    "KAI-2001M AR Glass",
    "KAI-2001CM AR Glass",
    "KAI-4020 No Glass",
    "KAI-4020M AR Glass",
    "KAI-4020M No Glass",
    "KAI-4020CM AR Glass",
    "KAI-1020 No Glass",
    "KAI-1020M AR Glass",
    "KAI-1020M Clear Glass",
    "KAI-1020CM AR Glass",
    "KAI-2001M Clear Glass",
    "KAI-2001 AR Glass",
    "KAI-2001 Clear Glass",
    "KAI-2001M No Glass",
    "KAI-2001CM Clear Glass",
    "KAI-2001CM No Glass",
    "KAI-4020M Clear Glass",
    "KAI-4020 AR Glass",
    "KAI-4020 Quartz Glass",
    "KAI-4020 Clear Glass",
    "KAI-4020CM Clear Glass",
    "KAI-4020CM No Glass",
    "KAI-1020 AR Glass",
    "KAI-1020 Quartz Glass",
    "KAI-1020 Clear Glass",
    "KAI-1020M No Glass",
    "KAI-1020CM Clear Glass",
    "KAI-1020CM No Glass",
    "KAI-2020M AR Glass",
    "KAI-2020M Clear Glass",
    "KAI-2020 AR Glass",
    "KAI-2020 Quartz Glass",
    "KAI-2020 Clear Glass",
    "KAI-2020M No Glass",
    "KAI-2020 No Glass",
    "KAI-2020CM AR Glass",
    "KAI-2020CM Clear Glass",
    "KAI-2020CM No Glass",
    "KAI-2021M Clear Glass",
    "KAI-2021CM Clear Glass",
    "KAI-2021M AR Glass",
    "KAI-2021CM AR Glass",
    "KAI-2021 AR Glass",
    "KAI-2021 Quartz Glass",
    "KAI-2021 Clear Glass",
    "KAI-2021 No Glass",
    "KAI-2021M No Glass",
    "KAI-2021CM No Glass",
    "KAI-4021M Clear Glass",
    "KAI-4021CM Clear Glass",
    "KAI-4021CM AR Glass",
    "KAI-4021M AR Glass",
    "KAI-4021 AR Glass",
    "KAI-4021 Quartz Glass",
    "KAI-4021 Clear Glass",
    "KAI-4021 No Glass",
    "KAI-4021M No Glass",
    "KAI-4021CM No Glass",
    "KAF-3200M No Glass",
    "KAF-3200ME No Glass",
    "E2V-97B No Glass",
};
// The lookups check codes against the profile's count, not the table's size, so this is what keeps
// their indexing inside the table.
static_assert(profile::kCcdNameCount <= kCcdNames.size());

}  // namespace

// Only negative codes count as failures. errno is read here, and only for a socket error, so
// construct the object before another call can overwrite it.
CErrorInfo::CErrorInfo(int code)
    : failed_(code < 0),
      code_(code),
      socketError_(code == kErrSocket),
      socketErrorNumber_(code == kErrSocket ? errno : 0) {}

// Copies by length and adds the terminator itself, so text need not end in a null. It must not
// view the current text_, which is replaced before the copy.
void CErrorInfo::SetText(std::string_view text) {
    text_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(text_.get(), text.data(), text.size());
    text_[text.size()] = '\0';
}

std::string_view CcdName(std::uint32_t code) {
    // An unknown code gives an empty view rather than an error.
    return code < profile::kCcdNameCount ? kCcdNames[code] : std::string_view{};
}

CErrorInfo LookupText(char* buffer, int length, int index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= profile::kCcdNameCount)
        return CErrorInfo(kErrOutOfRange);
    const std::string_view name = kCcdNames[static_cast<std::uint32_t>(index)];
    // The terminator needs a byte too: KAF1400 has 7 characters, so length 7 is refused and 8
    // accepted. Testing length <= 0 first matters because a negative length would become huge in
    // the cast. On failure the buffer is left untouched.
    if (buffer == nullptr || length <= 0 || static_cast<std::size_t>(length) <= name.size())
        return CErrorInfo(kErrBufferTooSmall);
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    return CErrorInfo(kErrSuccess);
}

}  // namespace orva::capture
