#include "run/run_messages.h"

namespace orvanta::run_messages {

namespace {

RunNotice warning(std::string text) { return {RunNotice::Kind::warning, "警告", std::move(text)}; }

}  // namespace

std::string reduced_detail(std::string_view resize_value_str) {
    return "画像を縮小してコピーしました（指定値: " + std::string(resize_value_str) + "）";
}

std::string failure_detail(std::string_view description) { return "システムエラー: " + std::string(description); }

RunNotice folders_missing() { return warning("コピー元とコピー先のフォルダーを選択してください。"); }

RunNotice no_names() { return warning("コピーするファイル名が入力されていません。"); }

RunNotice too_many_names(std::size_t count) {
    return warning("ファイル数が多すぎます（現在: " + std::to_string(count) + "件）。\n10,000件以下にしてください。");
}

RunNotice imaging_missing(std::string_view library, std::string_view install_command,
                          std::string_view installer_feature) {
    const std::string need = "画像縮小機能を使用するには " + std::string(library) + " ライブラリが必要です。\n";
    if (!installer_feature.empty()) {
        return {RunNotice::Kind::error, "ライブラリ未検出",
                need + "Orvanta のインストーラーで「" + std::string(installer_feature) +
                    "」機能をインストールしてください（例: `" + std::string(install_command) + "`）。"};
    }
    return {RunNotice::Kind::error, "ライブラリ未検出",
            need + "ターミナルで `" + std::string(install_command) + "` を実行してインストールしてください。"};
}

RunNotice run_finished(int success_count, int total_files, bool cancelled, std::string_view report_line) {
    const std::string counts = std::to_string(success_count) + " / " + std::to_string(total_files) + " 件";
    if (cancelled) {
        return {RunNotice::Kind::warning, "処理中断",
                "処理を途中で中断しました。\n完了件数: " + counts + std::string(report_line)};
    }
    return {RunNotice::Kind::information, "処理完了", "コピー完了: " + counts + std::string(report_line)};
}

std::string report_written(std::string_view file_name) {
    return "\n\n【ログ出力完了】\nコピー先に結果レポートを出力しました：\n" + std::string(file_name);
}

std::string report_failed(std::string_view description) {
    return "\n\n【警告】CSVログの出力に失敗しました: " + std::string(description);
}

}  // namespace orvanta::run_messages
