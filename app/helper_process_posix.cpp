/*
 * Spawns the helper on one end of a Unix socket pair and keeps the other end with its pid. The
 * constructor leaves a started child or throws. That child is then reaped either by describe_end,
 * which turns its exit status into a message, or by the destructor, which kills it first.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>

#include "app/app_messages.h"
#include "app/helper_process.h"
#include "files/file_error.h"
#include "imaging/api/module_api.h"

extern char** environ;

namespace orvanta {

struct HelperProcess::Started {
    pid_t pid = -1;
    UniqueHandle socket;
    // Once reaped, the pid may name another process, so the destructor must not signal it.
    bool reaped = false;
};

HelperProcess::HelperProcess(const std::string& path) : started_(std::make_unique<Started>()) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        throw FileError(app_messages::helper_start_failed(path, errno));
    }
    started_->socket = UniqueHandle(ends[0]);
    // Closed on return: with no copy left here, the helper's exit shows as the channel's end.
    const UniqueHandle child_end(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses close-on-exec, so it alone of the pair survives into the helper.
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), kHelperSocket);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int error = ::posix_spawn(&started_->pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno. Throwing here skips the destructor,
    // so no kill goes to pid -1.
    if (error != 0) throw FileError(app_messages::helper_start_failed(path, error));
}

HelperProcess::~HelperProcess() {
    if (started_->reaped) return;
    ::kill(started_->pid, SIGKILL);
    ::waitpid(started_->pid, nullptr, 0);
}

ChannelEnd HelperProcess::channel() const { return {started_->socket.get()}; }

std::uint32_t HelperProcess::id() const { return static_cast<std::uint32_t>(started_->pid); }

bool HelperProcess::running() const {
    siginfo_t info{};
    // WNOWAIT leaves the status for describe_end; si_pid stays 0 while the child runs.
    return !started_->reaped &&
           ::waitid(P_PID, static_cast<id_t>(started_->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void HelperProcess::kill() const { ::kill(started_->pid, SIGKILL); }

std::string HelperProcess::describe_end(bool ended_by_program) {
    int status = 0;
    const bool reaped = ::waitpid(started_->pid, &status, 0) == started_->pid;
    started_->reaped = true;
    if (!reaped) return app_messages::helper_unresponsive();
    // Tested before the signals, or the program's own SIGKILL would read as a crash.
    if (ended_by_program) return app_messages::helper_interrupted();
    // Its sandbox ends it with SIGSYS for a call it refuses outright.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) return app_messages::helper_refused();
    if (WIFSIGNALED(status)) return app_messages::helper_crashed(WTERMSIG(status));
    return app_messages::helper_exited(WEXITSTATUS(status));
}

}  // namespace orvanta
