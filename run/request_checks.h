#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/reduction.h"
#include "run/run_notice.h"

namespace orvanta {

inline constexpr std::size_t kMaxNames = 10000;

// The checks a request passes before anything is touched, in their order:
// both folders chosen, at least one name, at most kMaxNames names. Returns
// the warning of the first that fails.
std::optional<RunNotice> check_request(std::string_view src_dir, std::string_view dest_dir,
                                       const std::vector<std::string>& file_names);

// The image-facility check: with the reduction on, the facility must be
// there, whether or not any name is a photo; the box names the remedy.
std::optional<RunNotice> check_imaging(bool is_resize_enabled, bool imaging_available,
                                       const ImagingRemedy& remedy = {});

}  // namespace orvanta
