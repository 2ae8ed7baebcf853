// The session's application values that the settings file keeps, reached by
// the names of the profile's key table.
#pragma once

#include <cstdint>

#include "capture/camera_session.h"
#include "tessmar_profile.h"

namespace orva::capture {

// One value: a word, or a flag stored as 0 or 1.
class AppField {
public:
    explicit AppField(std::uint32_t* word) : word_(word) {}
    explicit AppField(bool* flag) : flag_(flag) {}

    int Get() const {
        return flag_ != nullptr ? (*flag_ ? 1 : 0) : static_cast<int>(*word_);
    }
    // A flag takes any non-zero value as 1.
    void Set(int value) {
        if (flag_ != nullptr) {
            *flag_ = value != 0;
        } else {
            *word_ = static_cast<std::uint32_t>(value);
        }
    }

private:
    std::uint32_t* word_ = nullptr;
    bool* flag_ = nullptr;
};

AppField AppFieldOf(SettingsBlock& working, SessionOptions& options, profile::AppValue value);

}  // namespace orva::capture
