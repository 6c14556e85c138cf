#include "app/imaging_helpers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/socket_messages.h"
#include "imaging/api/module_api.h"

extern char** environ;

namespace orvanta {

namespace {

void end_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

ImagingHelpers::~ImagingHelpers() {
    for (const std::unique_ptr<Helper>& helper : idle_) {
        // An idle helper waits for a request: nothing is lost by ending it.
        end_and_reap(helper->pid);
    }
}

std::unique_ptr<ImagingHelpers::Helper> ImagingHelpers::start() const {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        throw FileError(file_messages::compose("画像縮小の補助プロセスを起動できません", helper_path_, errno));
    }
    auto helper = std::make_unique<Helper>();
    helper->socket = UniqueFd(ends[0]);
    const UniqueFd child_end(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), kHelperSocket);
    char* argv[] = {const_cast<char*>(helper_path_.c_str()), nullptr};
    const int error = ::posix_spawn(&helper->pid, helper_path_.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw FileError(file_messages::compose("画像縮小の補助プロセスを起動できません", helper_path_, error));
    return helper;
}

std::string ImagingHelpers::describe_end(Helper& helper) {
    int status = 0;
    if (::waitpid(helper.pid, &status, 0) != helper.pid) return "画像縮小の補助プロセスが応答しなくなりました";
    if (helper.ended) return "画像縮小の補助プロセスを中断しました";
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "画像の処理中に補助プロセスが異常終了しました（シグナル " + std::to_string(signal) + ": " +
               sigabbrev_np(signal) + "）";
    }
    return "画像の処理中に補助プロセスが終了しました（終了コード " + std::to_string(WEXITSTATUS(status)) + "）";
}

PreparedFile ImagingHelpers::reduce(const std::string& src_path, const std::string& dest_path,
                                    const ReductionSettings& reduction) {
    std::unique_ptr<Helper> helper;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            helper = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!helper) helper = start();
    {
        std::lock_guard lock(mutex_);
        busy_.push_back(helper.get());
    }
    const auto leave_busy = [&] {
        std::lock_guard lock(mutex_);
        busy_.erase(std::find(busy_.begin(), busy_.end(), helper.get()));
    };

    MessageWriter request;
    request.number(kImagingApiVersion)
        .number(static_cast<std::uint32_t>(reduction.resize_mode))
        .number(static_cast<std::uint32_t>(kReductionQuality))
        .text(src_path)
        .text(dest_path)
        .text(reduction.resize_value_str);
    bool timed_out = false;
    std::optional<SocketMessage> reply;
    if (send_message(helper->socket.get(), request.bytes())) {
        reply = receive_message(helper->socket.get(), std::chrono::milliseconds(kDeadline), &timed_out);
    }
    if (!reply) {
        leave_busy();
        if (timed_out) {
            end_and_reap(helper->pid);
            throw FileError("画像の処理が時間内に終わりませんでした（上限 " + std::to_string(kDeadline.count()) +
                            " 秒）");
        }
        throw FileError(describe_end(*helper));
    }

    MessageReader reader(reply->bytes);
    std::uint32_t status = kHelperFailed;
    std::string text;
    std::uint32_t error_number = 0;
    std::uint32_t in_destination = 0;
    reader.number(status);
    const bool has_text = reader.text(text);
    if (status != kHelperDone && reader.number(error_number)) reader.number(in_destination);
    {
        std::lock_guard lock(mutex_);
        busy_.erase(std::find(busy_.begin(), busy_.end(), helper.get()));
        // One ended just as it answered is not kept.
        if (helper->ended) {
            ::waitpid(helper->pid, nullptr, 0);
        } else {
            idle_.push_back(std::move(helper));
        }
    }
    if (status != kHelperDone) {
        throw FileError(has_text ? text : std::string("画像の縮小に失敗しました"), static_cast<int>(error_number),
                        in_destination != 0);
    }
    if (reply->fd) return PreparedFile(std::move(reply->fd), {}, dest_path);
    if (!has_text) throw FileError("画像縮小の補助プロセスの返事が読めません");
    return PreparedFile(UniqueFd(), text, dest_path);
}

void ImagingHelpers::end_busy() {
    std::lock_guard lock(mutex_);
    for (Helper* helper : busy_) {
        helper->ended = true;
        ::kill(helper->pid, SIGKILL);
    }
}

}  // namespace orvanta
