#include "tests/support/other_machine.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run/copy_run.h"

namespace orvanta::testing {

namespace {

class NoCancel : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

}  // namespace

pid_t run_as_machine(const std::string& host, int spare_pids, const std::string& src, const std::string& dest,
                     const std::string& names) {
    const pid_t machine = ::fork();
    if (machine != 0) return machine;
    if (::unshare(CLONE_NEWUTS | CLONE_NEWPID) != 0 || ::sethostname(host.data(), host.size()) != 0) ::_exit(3);
    // The first process in the new numbers stands for the machine's init.
    const pid_t init = ::fork();
    if (init != 0) {
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
    }
    for (int i = 0; i < spare_pids; ++i) {
        const pid_t spare = ::fork();
        if (spare == 0) ::_exit(0);
        ::waitpid(spare, nullptr, 0);
    }
    const pid_t runner = ::fork();
    if (runner == 0) {
        NoCancel hooks;
        const RunOutcome outcome = run_copy({src, dest, names, {}, {}}, nullptr, hooks);
        ::_exit(outcome.tally.success_count == outcome.tally.total_files ? 0 : 1);
    }
    int status = 0;
    ::waitpid(runner, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
}

int exit_status(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace orvanta::testing
