#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "run/run_notice.h"

// Every text the copy run shows or writes: the rows' fixed texts, the boxes
// of the checks and of the run's end, the report's headings and the line
// that tells how writing it went. Changing a text is one edit here.
namespace orvanta::run_messages {

// The rows' columns "検索結果" and "処理結果", and the fixed details.
inline constexpr std::string_view kFound = "発見";
inline constexpr std::string_view kNotFound = "未発見";
inline constexpr std::string_view kNone = "-";
inline constexpr std::string_view kSucceeded = "成功";
inline constexpr std::string_view kFailed = "失敗";
inline constexpr std::string_view kCancelled = "中断";
inline constexpr std::string_view kCancelledDetail = "ユーザーにより処理が中断されました。";
inline constexpr std::string_view kNotFoundDetail = "コピー元フォルダーの全階層内にファイルが見つかりませんでした。";
inline constexpr std::string_view kPlainCopyDetail = "通常コピー（リサイズなし）";
std::string reduced_detail(std::string_view resize_value_str);
std::string failure_detail(std::string_view description);

// The checks before a run.
RunNotice folders_missing();
RunNotice no_names();
RunNotice too_many_names(std::size_t count);
RunNotice imaging_missing(std::string_view library, std::string_view install_command,
                          std::string_view installer_feature = {});

// The box that ends a run; report_line follows the counts directly.
RunNotice run_finished(int success_count, int total_files, bool cancelled, std::string_view report_line);

// The report file: its headings, and the line for the final box.
inline constexpr std::string_view kSummaryHeading = "【処理サマリー】";
inline constexpr std::string_view kSummaryColumns[] = {"実行日時", "指定件数", "成功件数", "失敗件数", "中断件数"};
inline constexpr std::string_view kRowColumns[] = {"入力ファイル名", "検索結果", "コピー元パス", "処理結果", "詳細"};
inline constexpr std::string_view kCannotCreateReport = "レポートファイルを作成できません";
inline constexpr std::string_view kCannotWriteReport = "レポートファイルへの書き込みに失敗しました";
std::string report_written(std::string_view file_name);
std::string report_failed(std::string_view description);

}  // namespace orvanta::run_messages
