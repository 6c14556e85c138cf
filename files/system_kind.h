#pragma once

namespace orvanta {

// Whether the program is built for Windows: the one place a header asks
// which system it is built for. Values that differ by system are written
// with it, so each header says them once, for both.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace orvanta
