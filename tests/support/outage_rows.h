// The rows a share's outage past the run's patience took.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "run/report_row.h"

namespace orvanta::testing {

// From the first row that failed on, but for rows before the outage's own
// name (its position from 1) that landed anyway: their commits were in
// flight when the outage began, and may land in any order. Every row from
// the outage's name on is there, landed or not. Empty where no row failed,
// or the first failed after the outage's name.
inline std::vector<ReportRow> rows_past_the_patience(const std::vector<ReportRow>& rows, int outage_at) {
    const auto first_failure =
        std::find_if(rows.begin(), rows.end(), [](const ReportRow& row) { return row.outcome != "成功"; });
    const auto outage_row = rows.begin() + std::min<std::ptrdiff_t>(outage_at - 1, std::ssize(rows));
    if (first_failure == rows.end() || first_failure > outage_row) return {};
    std::vector<ReportRow> taken;
    for (auto row = first_failure; row != rows.end(); ++row) {
        if (row < outage_row && row->outcome == "成功") continue;
        taken.push_back(*row);
    }
    return taken;
}

}  // namespace orvanta::testing
