#include "run/request_checks.h"

namespace orvanta {

std::optional<RunNotice> check_request(std::string_view src_dir, std::string_view dest_dir,
                                       const std::vector<std::string>& file_names) {
    const auto warning = [](std::string text) {
        return RunNotice{RunNotice::Kind::warning, "警告", std::move(text)};
    };
    if (src_dir.empty() || dest_dir.empty()) {
        return warning("コピー元とコピー先のフォルダーを選択してください。");
    }
    if (file_names.empty()) {
        return warning("コピーするファイル名が入力されていません。");
    }
    if (file_names.size() > kMaxNames) {
        return warning("ファイル数が多すぎます（現在: " + std::to_string(file_names.size()) +
                       "件）。\n10,000件以下にしてください。");
    }
    return std::nullopt;
}

std::optional<RunNotice> check_imaging(bool is_resize_enabled, bool imaging_available,
                                       const ImagingRemedy& remedy) {
    if (!is_resize_enabled || imaging_available) return std::nullopt;
    return RunNotice{RunNotice::Kind::error, "ライブラリ未検出",
                     "画像縮小機能を使用するには " + remedy.library + " ライブラリが必要です。\n" +
                         "ターミナルで `" + remedy.install_command + "` を実行してインストールしてください。"};
}

}  // namespace orvanta
