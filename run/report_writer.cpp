#include "run/report_writer.h"

#include <exception>
#include <optional>
#include <span>

#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/file_system_facts.h"
#include "files/paths.h"
#include "files/pending_file.h"
#include "files/utf8.h"
#include "run/run_messages.h"
#include "run/share_waits.h"

namespace orvanta {

namespace {

constexpr std::string_view kCrLf = "\r\n";

void append_record(std::string& out, std::span<const std::string_view> fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) out += ',';
        out += csv_field(field);
        first = false;
    }
    out += kCrLf;
}

void append_record(std::string& out, std::initializer_list<std::string_view> fields) {
    append_record(out, std::span(fields.begin(), fields.size()));
}

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

std::string format_time(const std::tm& time, const char* pattern) {
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, pattern, &time);
    return std::string(text, length);
}

// The report never replaces a file, another run's report of the same
// second least of all: where its name is taken, the report goes to
// copy_report_<time>_2.csv, then _3... The name it got.
constexpr int kMostReportNames = 1000;

std::string report_name(std::string_view stem, int n) {
    return std::string(stem) + (n == 1 ? "" : "_" + std::to_string(n)) + ".csv";
}

// Written like every copy: complete or not at all, so a full disk leaves no
// empty or partial report; put in place only under a name no file has, so
// a link standing at the name is never written through either. Returns the
// name it was put under; throws the file layer's failure.
std::string put_report(const std::string& dest_dir, std::string_view stem, const std::string& content,
                       const FileSystemFacts& destination) {
    PendingFile file(join_path(dest_dir, report_name(stem, 1)));
    file.write_all(content.data(), content.size());
    PreparedFile complete = file.finish(std::nullopt);
    if (destination.flush_each_file) complete.flush();
    for (int n = 1; n <= kMostReportNames; ++n) {
        const std::string name = report_name(stem, n);
        if (complete.commit_new(join_path(dest_dir, name))) return name;
    }
    throw FileError(FileOperation::replace_target, join_path(dest_dir, report_name(stem, 1)), name_taken_error());
}

// The sentence of a report that could not be written.
std::string report_failure(const FileError& error) {
    const bool creating = error.operation() == FileOperation::create_target;
    return file_messages::compose(creating ? run_messages::kCannotCreateReport : run_messages::kCannotWriteReport,
                                  error.path(), error.error_number());
}

}  // namespace

std::string csv_field(std::string_view text) {
    const std::string valid = to_valid_utf8(text);
    if (valid.find_first_of(",\"\r\n") == std::string::npos) return valid;
    std::string quoted;
    quoted.reserve(valid.size() + 2);
    quoted += '"';
    for (const char c : valid) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string format_report(const RunTally& tally, const std::vector<ReportRow>& rows,
                          std::string_view execution_time) {
    std::string out = "\xEF\xBB\xBF";
    out.reserve(256 + rows.size() * 160);
    append_record(out, {run_messages::kSummaryHeading});
    append_record(out, run_messages::kSummaryColumns);
    append_record(out, {execution_time, std::to_string(tally.total_files), std::to_string(tally.success_count),
                        std::to_string(tally.failed_count), std::to_string(tally.cancelled_count)});
    out += kCrLf;
    append_record(out, run_messages::kRowColumns);
    for (const ReportRow& row : rows) {
        append_record(out, {row.input_name, row.search_result, row.source_path, row.outcome, row.detail});
    }
    return out;
}

std::string report_file_stem(const std::tm& local_time) {
    return "copy_report_" + format_time(local_time, "%Y%m%d_%H%M%S");
}

std::string write_report(const std::string& dest_dir, const RunTally& tally, const std::vector<ReportRow>& rows,
                         const FileSystemFacts& destination, ShareWaits* share_waits) {
    try {
        // Two readings of the clock, the execution time first.
        const std::string execution_time = format_time(local_now(), "%Y-%m-%d %H:%M:%S");
        const std::string stem = report_file_stem(local_now());
        const std::string content = format_report(tally, rows, execution_time);
        for (;;) {
            try {
                const std::string csv_filename = put_report(dest_dir, stem, content, destination);
                if (share_waits != nullptr) share_waits->answered();
                return run_messages::report_written(csv_filename);
            } catch (const FileError& error) {
                if (share_waits == nullptr || destination.kind_of(error.error_number()) != ErrorKind::network ||
                    !error.failure()) {
                    return run_messages::report_failed(to_valid_utf8(report_failure(error)));
                }
                // Waited for as a name is: the report is what tells the
                // user which names to send again.
                const ShareWaits::End end = share_waits->wait(dest_dir);
                if (end == ShareWaits::End::gone) {
                    return run_messages::report_failed(to_valid_utf8(share_waits->gone_failure(*error.failure()).what()));
                }
                if (end == ShareWaits::End::cancelled) {
                    return run_messages::report_failed(to_valid_utf8(report_failure(error)));
                }
            }
        }
    } catch (const std::exception& error) {
        return run_messages::report_failed(to_valid_utf8(error.what()));
    }
}

std::string write_report(const std::string& dest_dir, const RunTally& tally, const std::vector<ReportRow>& rows) {
    return write_report(dest_dir, tally, rows, examine_file_system(dest_dir), nullptr);
}

}  // namespace orvanta
