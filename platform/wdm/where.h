// The place of a call (file and line), taken as a default argument so that
// checks report the driver's own line.
#pragma once

namespace orva::wdm {

struct Where {
    const char* file;
    unsigned line;

    static constexpr Where Here(const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE()) {
        return Where{file, line};
    }
    const char* file_name() const { return file; }
    unsigned line_number() const { return line; }
};

}  // namespace orva::wdm
