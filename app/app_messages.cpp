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

std::string helper_deadline(long long seconds) {
    return "画像の処理が時間内に終わりませんでした（上限 " + std::to_string(seconds) + " 秒）";
}

std::string helper_answer_unreadable() { return "画像縮小の補助プロセスの返事が読めません"; }

}  // namespace orvanta::app_messages
