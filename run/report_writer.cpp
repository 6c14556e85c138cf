#include "run/report_writer.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <set>
#include <optional>
#include <span>

#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/file_system_facts.h"
#include "files/paths.h"
#include "files/pending_file.h"
#include "files/source_file.h"
#include "files/system_calls.h"
#include "files/system_errors.h"
#include "files/utf8.h"
#include "run/run_messages.h"
#include "run/run_waits.h"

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

// How one report is put in place, try after try: the names whose try met
// a network failure, where that try may have landed all the same.
struct ReportPlacing {
    ReportPlacing(std::string folder, std::string name_stem, std::string report, FileSystemFacts facts)
        : dest_dir(std::move(folder)), stem(std::move(name_stem)), content(std::move(report)), destination(facts) {}

    const std::string dest_dir;
    const std::string stem;
    const std::string content;
    const FileSystemFacts destination;
    std::set<std::string> unsure;   // touched only by the try under way
    std::atomic<bool> given_up{false};  // no one waits for the try under way
    std::atomic<bool> placing{false};   // its request to put it in place is out
};

// What stands at path, where a try of this report may have landed.
enum class Standing { nothing, this_report, empty, other };

Standing standing_at(const std::string& path, const std::string& content) {
    try {
        const SourceFile there(path);
        const std::vector<std::uint8_t> bytes = there.read_at(0, content.size() + 1);
        if (bytes.empty()) return Standing::empty;
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == content
                   ? Standing::this_report
                   : Standing::other;
    } catch (const FileError& error) {
        if (error_kind(error.error_number()) == ErrorKind::not_found) return Standing::nothing;
        throw;
    }
}

// One try: written like every copy, complete or not at all, so a full disk
// leaves no empty or partial report; put in place only under a name no
// file has, so a link standing at the name is never written through
// either. Returns the name it was put under; throws the file layer's
// failure.
std::string put_report(ReportPlacing& placing) {
    PendingFile file(join_path(placing.dest_dir, report_name(placing.stem, 1)));
    file.write_all(placing.content.data(), placing.content.size());
    PreparedFile complete = file.finish(std::nullopt);
    if (placing.destination.flush_each_file) complete.flush();
    for (int n = 1; n <= kMostReportNames; ++n) {
        const std::string name = report_name(placing.stem, n);
        const std::string path = join_path(placing.dest_dir, name);
        if (placing.unsure.contains(name)) {
            // An earlier try here met the network: it may have landed, or
            // left the empty placeholder that takes the name first.
            const Standing standing = standing_at(path, placing.content);
            if (standing == Standing::this_report) return name;
            if (standing == Standing::other) continue;
            if (standing == Standing::empty) remove_file(path);
        }
        if (placing.given_up) throw FileError(FileOperation::unanswered, path);
        placing.placing = true;
        try {
            const bool placed = complete.commit_new(path);
            placing.placing = false;
            if (placed) return name;
        } catch (const FileError& error) {
            placing.placing = false;
            if (placing.destination.kind_of(error.error_number()) == ErrorKind::network) placing.unsure.insert(name);
            throw;
        }
    }
    throw FileError(FileOperation::replace_target, join_path(placing.dest_dir, report_name(placing.stem, 1)),
                    name_taken_error());
}

// The sentence of a report that could not be written.
std::string report_failure(const FileError& error) {
    const bool creating = error.operation() == FileOperation::create_target;
    return file_messages::compose(creating ? run_messages::kCannotCreateReport : run_messages::kCannotWriteReport,
                                  error.path(), error.error_number());
}

// What a try came to.
struct ReportTry {
    std::optional<std::string> written;  // the name it was put under
    std::optional<FileError> failure;
    std::chrono::steady_clock::time_point failed_at{};
};

ReportTry try_report(ReportPlacing& placing) {
    try {
        return {put_report(placing), std::nullopt, {}};
    } catch (const FileError& error) {
        return {std::nullopt, error, std::chrono::steady_clock::now()};
    } catch (const std::exception& error) {
        return {std::nullopt, FileError(error.what()), std::chrono::steady_clock::now()};
    }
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

namespace {

std::string now_as(const char* pattern) { return format_time(local_now(), pattern); }

}  // namespace

ReportOutcome write_report(const std::string& dest_dir, const RunTally& tally, const std::vector<ReportRow>& rows,
                           const FileSystemFacts& destination, RunWaits& waits) {
    // Two readings of the clock, the execution time first.
    const std::string execution_time = now_as("%Y-%m-%d %H:%M:%S");
    const std::string stem = report_file_stem(local_now());
    const auto placing =
        std::make_shared<ReportPlacing>(dest_dir, stem, format_report(tally, rows, execution_time), destination);
    const auto unwritten = [&](std::string_view description) {
        return ReportOutcome{run_messages::report_failed(to_valid_utf8(description)),
                             UnwrittenReport{report_name(stem, 1), placing->content}};
    };
    int answered_at_once = 0;
    for (;;) {
        const std::optional<ReportTry> tried = waits.errand<ReportTry>([placing] { return try_report(*placing); });
        if (!tried) {
            // The user would not wait for a share that holds the request.
            placing->given_up = true;
            return unwritten(FileError(FileOperation::unanswered, join_path(dest_dir, report_name(stem, 1)), 0,
                                       {placing->placing ? 1u : 0u})
                                 .what());
        }
        if (tried->written) {
            waits.answered();
            return {run_messages::report_written(*tried->written), std::nullopt};
        }
        const FileError& error = *tried->failure;
        if (destination.kind_of(error.error_number()) != ErrorKind::network || !error.failure()) {
            return unwritten(error.failure() ? report_failure(error) : std::string(error.what()));
        }
        // Waited for as a name is: the report is what tells the user which
        // names to send again.
        const RunWaits::ShareAnswer answer = waits.wait_for_share(dest_dir, destination, tried->failed_at);
        if (answer == RunWaits::ShareAnswer::not_waited ||
            (answer == RunWaits::ShareAnswer::at_once && ++answered_at_once == 2)) {
            return unwritten(report_failure(error));
        }
    }
}

std::optional<std::string> save_report_copy(const std::string& path, const std::string& content) {
    try {
        PendingFile file(path);
        file.write_all(content.data(), content.size());
        file.flush();
        file.commit();
        return std::nullopt;
    } catch (const FileError& error) {
        return to_valid_utf8(error.failure() ? report_failure(error) : std::string(error.what()));
    } catch (const std::exception& error) {
        return to_valid_utf8(error.what());
    }
}

std::string write_report(const std::string& dest_dir, const RunTally& tally, const std::vector<ReportRow>& rows) {
    try {
        const std::string execution_time = format_time(local_now(), "%Y-%m-%d %H:%M:%S");
        const std::string stem = report_file_stem(local_now());
        ReportPlacing placing(dest_dir, stem, format_report(tally, rows, execution_time), examine_file_system(dest_dir));
        return run_messages::report_written(put_report(placing));
    } catch (const FileError& error) {
        return run_messages::report_failed(
            to_valid_utf8(error.failure() ? report_failure(error) : std::string(error.what())));
    } catch (const std::exception& error) {
        return run_messages::report_failed(to_valid_utf8(error.what()));
    }
}

}  // namespace orvanta
