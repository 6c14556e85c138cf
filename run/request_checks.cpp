#include "run/request_checks.h"

#include "run/run_messages.h"

namespace orvanta {

std::optional<RunNotice> check_request(std::string_view src_dir, std::string_view dest_dir,
                                       const std::vector<std::string>& file_names) {
    if (src_dir.empty() || dest_dir.empty()) return run_messages::folders_missing();
    if (file_names.empty()) return run_messages::no_names();
    if (file_names.size() > kMaxNames) return run_messages::too_many_names(file_names.size());
    return std::nullopt;
}

std::optional<RunNotice> check_imaging(bool is_resize_enabled, bool imaging_available,
                                       const ImagingRemedy& remedy) {
    if (!is_resize_enabled || imaging_available) return std::nullopt;
    return run_messages::imaging_missing(remedy.library, remedy.install_command, remedy.installer_feature);
}

}  // namespace orvanta
