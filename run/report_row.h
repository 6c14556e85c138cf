#pragma once

#include <string>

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

inline constexpr const char* kPlainCopyDetail = "通常コピー（リサイズなし）";

inline ReportRow cancelled_row(const std::string& name) {
    return {name, "-", "-", "中断", "ユーザーにより処理が中断されました。"};
}

inline ReportRow not_found_row(const std::string& name) {
    return {name, "未発見", "-", "失敗", "コピー元フォルダーの全階層内にファイルが見つかりませんでした。"};
}

inline ReportRow success_row(const std::string& name, const std::string& src_path, const std::string& detail) {
    return {name, "発見", src_path, "成功", detail};
}

inline ReportRow failure_row(const std::string& name, const std::string& src_path, const std::string& description) {
    return {name, "発見", src_path, "失敗", "システムエラー: " + description};
}

}  // namespace orvanta
