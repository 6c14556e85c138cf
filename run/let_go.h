#pragma once

#include <thread>
#include <utility>
#include <vector>

#include "files/requests_under_way.h"
#include "run/prepared_name.h"

namespace orvanta {

// Runs task on a thread of its own, let go at once: a share may hold its
// requests for minutes, and nothing of the run waits for that. Its
// requests are those of whoever lets it go.
template <typename Task>
void let_go(Task task) {
    std::thread(for_this_owner(std::move(task))).detach();
}

// Work prepared and no longer wanted goes on a thread let go: removing its
// file is a request, which a share may hold.
inline void discard_elsewhere(std::vector<PreparedName> unwanted) {
    if (!unwanted.empty()) let_go([unwanted = std::move(unwanted)] {});
}

}  // namespace orvanta
