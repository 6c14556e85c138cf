#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "files/failure.h"
#include "files/system_errors.h"

namespace orvanta {

// What a name's work failed with, as its prepared work and then its commit
// carry it: the row's sentence; what the system said of a failure writing
// into the destination; and, where the share it happened on went away,
// what failed there, on which side, and when: the name is done again once
// the share answers.
struct NameFailure {
    std::string sentence;
    std::optional<ErrorKind> in_destination;
    std::optional<Failure> network;
    bool network_in_destination = false;
    std::chrono::steady_clock::time_point failed_at{};
};

}  // namespace orvanta
