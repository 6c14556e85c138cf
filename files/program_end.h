#pragma once

#include <chrono>

namespace orvanta {

// How long the program stays once its window has closed, windowless, for
// a share that holds its requests or its given-up temporaries to answer.
inline constexpr std::chrono::minutes kStayForTheShare{5};

// The end of the program, once its window has closed: what a share still
// holds of it (requests out, temporaries given up while it was away) is
// waited for, up to stay, so that a share that comes back meanwhile keeps
// no stray file of it. Returns code where nothing is held any more, for
// the program to end as usual. Where requests are still out, ends the
// process at once with code: the threads asking them are not to be waited
// for as it ends.
int end_program(int code, std::chrono::steady_clock::duration stay = kStayForTheShare);

}  // namespace orvanta
