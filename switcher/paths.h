// The switcher's INF paths: the common program files folder followed by a
// fixed tail, in a buffer of 260 characters (at most 259 and the terminator).
#pragma once

#include <cstddef>
#include <string>

namespace orva::switcher {

inline constexpr std::size_t kPathBuffer = 260;

inline constexpr const char* kSystemInfTail = "/Corvanta/inf/1394.inf";
inline constexpr const char* kLegacyInfTail = "/Corvanta/inf/orvafw.inf";
inline constexpr const char* kFireApiInfTail = "/Corvanta/inf/ub1394.inf";

// The path of the INF with that tail; false, leaving out empty, when it does
// not fit the buffer (it is never cut).
bool InfPath(const char* tail, std::string& out);

}  // namespace orva::switcher
