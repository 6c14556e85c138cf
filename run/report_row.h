#pragma once

#include <string>
#include <string_view>

#include "run/run_messages.h"

namespace orvanta {

// The outcome of one entered name, in the report's column order.
struct ReportRow {
    std::string input_name;   // 入力ファイル名
    std::string search_result;  // 検索結果
    std::string source_path;  // コピー元パス
    std::string outcome;      // 処理結果
    std::string detail;       // 詳細

    friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

struct RunTally {
    int total_files = 0;
    int success_count = 0;
    int failed_count = 0;
    int cancelled_count = 0;

    friend bool operator==(const RunTally&, const RunTally&) = default;
};

inline constexpr std::string_view kPlainCopyDetail = run_messages::kPlainCopyDetail;

// The four kinds of row, their texts from run_messages.h.
ReportRow cancelled_row(const std::string& name);
ReportRow not_found_row(const std::string& name);
ReportRow success_row(const std::string& name, const std::string& src_path, std::string_view detail);
ReportRow failure_row(const std::string& name, const std::string& src_path, const std::string& description);

}  // namespace orvanta
