// The system version tests: exact matches of the NT platform and the major and
// minor numbers, read from the extended version record or, when the system
// refuses that, the basic one; when both are refused every test answers no.
#pragma once

namespace orva::switcher {

bool IsWindowsVista();  // NT 6.0
bool IsWindows2000();   // NT 5.0

}  // namespace orva::switcher
