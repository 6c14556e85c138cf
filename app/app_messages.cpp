#include "app/app_messages.h"

#include <cstdio>
#include <cstring>

#include "files/file_messages.h"

namespace orvanta::app_messages {

std::string module_missing(std::string_view path) {
    return "画像縮小モジュールが見つかりません: " + std::string(path);
}

std::string module_version_mismatch(std::uint32_t found, std::uint32_t expected, std::string_view path) {
    return "画像縮小モジュールの版が合いません（モジュール: " + std::to_string(found) + "、本体: " +
           std::to_string(expected) + "）: " + std::string(path);
}

std::string helper_missing(std::string_view path) {
    return "画像縮小の補助プロセスが見つかりません: " + std::string(path);
}

std::string helper_start_failed(std::string_view path, int error_number) {
    return file_messages::compose("画像縮小の補助プロセスを起動できません", path, error_number);
}

std::string helper_unresponsive() { return "画像縮小の補助プロセスが応答しなくなりました"; }

std::string helper_interrupted() { return "画像縮小の補助プロセスを中断しました"; }

#ifdef _WIN32
std::string helper_crashed_with(std::uint32_t exception_code) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(exception_code));
    return "画像の処理中に補助プロセスが異常終了しました（例外コード " + std::string(code) + "）";
}
#else
std::string helper_crashed(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return "画像の処理中に補助プロセスが異常終了しました（シグナル " + std::to_string(signal) + ": " +
           (name != nullptr ? name : "?") + "）";
}
#endif

std::string helper_exited(int exit_code) {
    return "画像の処理中に補助プロセスが終了しました（終了コード " + std::to_string(exit_code) + "）";
}

std::string helper_refused() {
    return "画像の処理中に補助プロセスが許されていない操作をしようとしたため、止めました（不正な画像の可能性があります）";
}

std::string helper_deadline(long long seconds) {
    return "画像の処理が時間内に終わりませんでした（上限 " + std::to_string(seconds) + " 秒）";
}

std::string helper_answer_unreadable() { return "画像縮小の補助プロセスの返事が読めません"; }

const char* const kWindowTitle = "Orvanta（画像縮小機能付き）";
const char* const kSourceGroup = "1. コピー元のフォルダーを選択（配下のサブフォルダーも自動検索）";
const char* const kNamesGroup = "2. コピーしたいファイル名を入力（改行区切り・最大10,000ファイル）";
const char* const kDestinationGroup = "3. コピー先のフォルダーを選択";
const char* const kReductionGroup = "4. 画像縮小オプション（JPEG / JPG 画像のみ対象）";
const char* const kChooseFolderButton = "フォルダーを選択...";
const char* const kReduceCheck = "コピー時にJPEG/JPG画像を縮小する";
const char* const kPercentMode = "割合で指定する（％）：";
const char* const kPercentUnit = " ％ に縮小";
const char* const kPixelMode = "長辺の最大ピクセル数を指定する：";
const char* const kPixelUnit = " px（アスペクト比維持）";
const char* const kRunButton = "全階層を検索してコピー（CSVログを出力）";
const char* const kQuitButton = "アプリを終了する";
const char* const kChooseSourceTitle = "コピー元のフォルダーを選択";
const char* const kChooseDestinationTitle = "コピー先のフォルダーを選択";
const char* const kProgressTitle = "処理中...";
const char* const kProgressHeading = "ファイルをコピー・処理中...";
const char* const kPreparing = "準備中... (0 / %1)";
const char* const kCancelButton = "処理を中断する";
const char* const kScanning = "コピー元フォルダー内を全階層検索中...";
const char* const kProcessing = "処理中 (%1 / %2): %3";
const char* const kCancelling = "中断処理中...";
const char* const kWaitingForShare = "共有フォルダーの応答を待っています（%1 秒）...";
const char* const kWritingReport = "CSVログを出力しています...";
const char* const kStopWaiting = "待たずに終了する";
const char* const kSaveReportElsewhere = "CSVログを別の場所に保存...";
const char* const kSaveReportTitle = "CSVログの保存先を選択";
const char* const kReportNotSavedTitle = "保存エラー";
const char* const kReportNotSaved = "CSVログを保存できませんでした: %1";
const char* const kSessionEndWaits = "Orvanta がファイルをコピーしています。今終了すると、コピーが途中で止まります。";

}  // namespace orvanta::app_messages
