// The value-entry dialog's reading of a time (kind 2): microseconds with an
// optional unit. Its own unit, so that a build reading times differently can
// replace it.
#include "capture/duration_text.h"
#include "capture/frames/value_field.h"

namespace orva::capture {

bool CValueEntryDlg::ParseTime(const std::string& text) {
    return ParseMicroseconds(text.c_str(), microseconds);
}

}  // namespace orva::capture
