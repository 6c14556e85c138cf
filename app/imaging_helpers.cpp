#include "app/imaging_helpers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "app/app_messages.h"
#include "files/file_error.h"
#include "files/socket_messages.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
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
        throw FileError(app_messages::helper_start_failed(helper_path_, errno));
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
    if (error != 0) throw FileError(app_messages::helper_start_failed(helper_path_, error));
    return helper;
}

std::string ImagingHelpers::describe_end(Helper& helper) {
    int status = 0;
    if (::waitpid(helper.pid, &status, 0) != helper.pid) return app_messages::helper_unresponsive();
    if (helper.ended) return app_messages::helper_interrupted();
    if (WIFSIGNALED(status)) return app_messages::helper_crashed(WTERMSIG(status));
    return app_messages::helper_exited(WEXITSTATUS(status));
}

std::unique_ptr<ImagingHelpers::Helper> ImagingHelpers::take_idle() {
    std::lock_guard lock(mutex_);
    while (!idle_.empty()) {
        std::unique_ptr<Helper> helper = std::move(idle_.back());
        idle_.pop_back();
        // One that died while it waited (killed, say) is replaced, not used:
        // its photo would fail for nothing of its own.
        if (::waitpid(helper->pid, nullptr, WNOHANG) == 0) return helper;
    }
    return nullptr;
}

PreparedFile ImagingHelpers::reduce(const std::string& src_path, const std::string& dest_path,
                                    const ReductionSettings& reduction) {
    const std::vector<std::uint8_t> request = encode_request(
        {reduction.resize_mode, static_cast<std::uint32_t>(kReductionQuality), src_path, dest_path,
         reduction.resize_value_str});
    const auto set_busy = [this](Helper* helper, bool busy) {
        std::lock_guard lock(mutex_);
        if (busy) {
            busy_.push_back(helper);
        } else {
            busy_.erase(std::find(busy_.begin(), busy_.end(), helper));
        }
    };
    std::unique_ptr<Helper> helper = take_idle();
    const bool reused = helper != nullptr;
    if (!helper) helper = start();
    set_busy(helper.get(), true);
    // A kept helper that is gone before it took the request is replaced.
    if (!send_message(helper->socket.get(), request) && reused) {
        set_busy(helper.get(), false);
        ::waitpid(helper->pid, nullptr, 0);
        helper = start();
        set_busy(helper.get(), true);
        send_message(helper->socket.get(), request);
    }

    bool timed_out = false;
    std::optional<SocketMessage> reply =
        receive_message(helper->socket.get(), std::chrono::milliseconds(kDeadline), &timed_out);
    set_busy(helper.get(), false);
    if (!reply) {
        if (timed_out) {
            end_and_reap(helper->pid);
            throw FileError(app_messages::helper_deadline(kDeadline.count()));
        }
        throw FileError(describe_end(*helper));
    }
    const std::optional<HelperAnswer> answer = decode_answer(reply->bytes);
    {
        std::lock_guard lock(mutex_);
        // One ended just as it answered, or that answered what cannot be
        // read, is not kept.
        if (helper->ended || !answer) {
            end_and_reap(helper->pid);
        } else {
            idle_.push_back(std::move(helper));
        }
    }
    if (!answer) throw FileError(app_messages::helper_answer_unreadable());
    if (answer->failure) throw FileError(*answer->failure, describe_failure(*answer->failure));
    if (reply->fd) return PreparedFile(std::move(reply->fd), {}, dest_path);
    if (answer->prepared_path.empty()) throw FileError(app_messages::helper_answer_unreadable());
    return PreparedFile(UniqueFd(), answer->prepared_path, dest_path);
}

void ImagingHelpers::end_busy() {
    std::lock_guard lock(mutex_);
    for (Helper* helper : busy_) {
        helper->ended = true;
        ::kill(helper->pid, SIGKILL);
    }
}

}  // namespace orvanta
