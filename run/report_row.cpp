#include "run/report_row.h"

#include "run/run_messages.h"

namespace orvanta {

namespace messages = run_messages;

ReportRow cancelled_row(const std::string& name) {
    return {name, std::string(messages::kNone), std::string(messages::kNone), std::string(messages::kCancelled),
            std::string(messages::kCancelledDetail)};
}

ReportRow not_found_row(const std::string& name) {
    return {name, std::string(messages::kNotFound), std::string(messages::kNone), std::string(messages::kFailed),
            std::string(messages::kNotFoundDetail)};
}

ReportRow success_row(const std::string& name, const std::string& src_path, std::string_view detail) {
    return {name, std::string(messages::kFound), src_path, std::string(messages::kSucceeded), std::string(detail)};
}

ReportRow failure_row(const std::string& name, const std::string& src_path, const std::string& description) {
    return {name, std::string(messages::kFound), src_path, std::string(messages::kFailed),
            messages::failure_detail(description)};
}

}  // namespace orvanta
