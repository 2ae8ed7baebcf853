/*
 * Reads and writes INI settings by loading the whole file into a vector of lines on each call, so
 * nothing is cached and no state is shared between calls. The readers go through Lookup, which
 * finds the section's span, then the key's line within it, then cuts out the value. The writer
 * uses the same two searches to choose the line to replace or the place to insert, and hands the
 * joined text to ReplaceFile. SearchProfileFile stands apart: it looks for a file in a list of
 * folders and does not read its content.
 */
#include "platform/ini/ini.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orva::ini {

namespace {

// The carriage return counts as a blank because lines are split at '\n' only; without it a CRLF
// file would give values ending in '\r'.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The name of a "[name]" line; nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[') return std::nullopt;
    // Text after the first ']' is ignored, so "[ a ] note" names the section "a". A '[' line
    // without ']' is no header and does not end the section it stands in.
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(text.substr(1, close - 1));
}

// The key of a "key=value" line; nothing for any other line.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#' || text.front() == '[')
        return std::nullopt;
    // The first '=' divides the line, so "a = b=c" has the key "a" and ValueOf gives "b=c".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trim(text.substr(0, equals));
}

// Expects a line that KeyName accepted: without an '=' the find gives npos, npos + 1 wraps to 0
// and the whole line would come back.
std::string_view ValueOf(std::string_view line) {
    const std::string_view text = Trim(line);
    return Trim(text.substr(text.find('=') + 1));
}

// The file's lines without their line breaks; nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const char* file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    if (in.bad()) return std::nullopt;
    return lines;
}

// Where a section's lines lie: its header line and the line after its last one.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

// Repeated sections are not merged: the search stops at the first match, and the span ends at the
// next header or at the end of the file.
std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines,
                                       std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, SectionSpan span,
                                   std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto name = KeyName(lines[i]);
        if (name && SameName(*name, key)) return i;
    }
    return std::nullopt;
}

// The value of key in section, read from file; nothing when any is missing.
std::optional<std::string> Lookup(const char* section, const char* key, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return std::nullopt;
    const auto lines = ReadLines(file);
    if (!lines) return std::nullopt;
    const auto span = FindSection(*lines, section);
    if (!span) return std::nullopt;
    const auto line = FindKey(*lines, *span, key);
    if (!line) return std::nullopt;
    return std::string(ValueOf((*lines)[*line]));
}

int LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at INT_MAX + 1 on each digit keeps number * 10 far from overflow and still lets
        // -2147483648 through: 99999999999 stops at 2147483648, which the clamp below turns into
        // 2147483647, or into -2147483648 after a minus.
        number = std::min<long long>(number * 10 + (text[i] - '0'), 1LL + INT_MAX);
    }
    if (negative) number = -number;
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

// Writes a temporary file beside path and renames it over path, so a reader sees either the old
// content or the whole new one. Being in the same folder keeps both names on one file system,
// which rename needs.
bool ReplaceFile(const std::string& path, const std::string& content) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            ok = false;
        }
    }
    ok = ::fsync(fd) == 0 && ok;
    // close stands left of ok so that it runs after an earlier failure too; the other way round
    // the descriptor would leak.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultValue, char* out, std::uint32_t size,
                                       const char* file) {
    if (out == nullptr || size == 0) return 0;
    const auto value = Lookup(section, key, file);
    // text only views value or defaultValue, so value has to live until the copy is done.
    const std::string_view text = value ? std::string_view(*value)
                                        : std::string_view(defaultValue ? defaultValue : "");
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                          const char* file) {
    const auto value = Lookup(section, key, file);
    return value ? LeadingNumber(*value) : defaultValue;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file) {
    if (section == nullptr || key == nullptr || value == nullptr || file == nullptr) return false;
    std::vector<std::string> lines;
    // Tells a missing file, which starts from no lines, from one that is there but cannot be read;
    // treating the second as empty would replace its content with the single new entry.
    if (::access(file, F_OK) == 0) {
        auto read = ReadLines(file);
        if (!read) return false;
        lines = std::move(*read);
    }
    const std::string entry = std::string(key) + "=" + value;
    if (const auto span = FindSection(lines, section)) {
        if (const auto line = FindKey(lines, *span, key)) {
            lines[*line] = entry;
        } else {
            // After the section's last non-blank line, so the blank lines that
            // part it from the next section stay where they are.
            std::size_t at = span->end;
            while (at > span->header + 1 && Trim(lines[at - 1]).empty()) --at;
            // With "[a]", "x=1", "", "[b]" the span of a ends at 3, at steps back over the blank
            // line to 2, and the entry lands right after "x=1".
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        }
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::ostringstream content;
    for (const std::string& line : lines) content << line << '\n';
    return ReplaceFile(file, content.str());
}

namespace {

std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string CurrentFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::uint32_t SearchProfileFile(const char* fileName, char* out, std::uint32_t size) {
    if (size > 0 && out != nullptr) out[0] = '\0';
    if (fileName == nullptr || fileName[0] == '\0' || std::strchr(fileName, '/') != nullptr)
        return 0;
    std::vector<std::string> folders{ProgramFolder(), CurrentFolder()};
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            folders.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const std::string& folder : folders) {
        // An empty folder comes from a failed ProgramFolder or CurrentFolder, or from an empty
        // PATH entry such as the one in "/a::/b"; joining it would look in the root folder.
        if (folder.empty()) continue;
        const std::string candidate =
            folder + (folder.back() == '/' ? "" : "/") + std::string(fileName);
        if (!IsRegularFile(candidate)) continue;
        const auto length = static_cast<std::uint32_t>(candidate.size());
        // The first hit decides even when it does not fit; later folders are not tried. The + 1 is
        // room for the terminator, so a path of 10 characters needs a size of 11.
        if (out == nullptr || length + 1 > size) return length + 1;
        std::memcpy(out, candidate.c_str(), length + 1);
        return length;
    }
    return 0;
}

}  // namespace orva::ini
