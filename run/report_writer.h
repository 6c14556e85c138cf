#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system_facts.h"
#include "run/report_row.h"

namespace orvanta {

// One CSV field: quoted only when it holds a comma, a double quote, CR or
// LF, with inner quotes doubled. Bytes that are not UTF-8 (file names may be
// any bytes) become U+FFFD, so one odd name never spoils the whole report.
std::string csv_field(std::string_view text);

// The report's whole content: byte-order mark, the summary records, the
// column names and one record per row, every record ending in CR LF.
std::string format_report(const RunTally& tally, const std::vector<ReportRow>& rows,
                          std::string_view execution_time);

// "copy_report_YYYYMMDD_HHMMSS" for the given local time: the report's name
// without ".csv".
std::string report_file_stem(const std::tm& local_time);

// Writes the report into dest_dir as copy_report_<local time>.csv, or, where
// a file has that name (another run's report of the same second, say), as
// copy_report_<local time>_2.csv, _3..., never replacing a file; returns the
// line that ends the run's final message: the name it was written under, or
// why it could not be written. Never throws.
std::string write_report(const std::string& dest_dir, const RunTally& tally, const std::vector<ReportRow>& rows);

// A report that could not be put into the destination: what the user may
// save elsewhere.
struct UnwrittenReport {
    std::string file_name;  // copy_report_<local time>.csv
    std::string content;
};

struct ReportOutcome {
    std::string line;  // for the final message
    std::optional<UnwrittenReport> unwritten;
};

// Saves a report where the user chose, replacing what stands there (the
// save dialog asked first): the sentence of its failure, or none.
std::optional<std::string> save_report_copy(const std::string& path, const std::string& content);

class RunWaits;

// The same for a run, onto a destination of those facts, from a thread that
// makes no request itself: each try is made on a thread of its own, waited
// for with waits. Where the share went away, or stopped answering, the
// report is written once it answers again, for as long as the user waits.
// A try whose answer was lost with the share (the request went through, its
// reply did not) is looked for before the next name is tried, so one
// report is written, whole, however often it was tried.
ReportOutcome write_report(const std::string& dest_dir, const RunTally& tally, const std::vector<ReportRow>& rows,
                           const FileSystemFacts& destination, RunWaits& waits);

}  // namespace orvanta
