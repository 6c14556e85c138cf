#pragma once

#include <string>

namespace orvanta {

// A message box the run asks the window to show: which icon, title and text.
struct RunNotice {
    enum class Kind { warning, information, error };

    Kind kind;
    std::string title;
    std::string text;

    friend bool operator==(const RunNotice&, const RunNotice&) = default;
};

}  // namespace orvanta
