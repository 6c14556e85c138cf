// The helper's sandbox on Linux. A photo that exploits a flaw in a decoder
// runs its code in the helper; locked down, the helper can then still
// read and write what it was handed, make memory and threads, and answer
// the program, but not open a file, reach the network, start a program or
// look into another process.
#include <errno.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "imaging/address_sanitizer.h"
#include "imaging/helper_platform.h"
#include "imaging/helper_sandbox_linux.h"

#ifdef ORVANTA_ADDRESS_SANITIZER
// The leak check at the end traces the process from a thread of its own,
// and a report would start a symbolizer: neither is let through. The
// module's leaks are looked for where the tests run it in their own
// process; here a report comes with addresses.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:symbolize=0"; }
#endif

namespace orvanta::helper_platform {

namespace {

// The access rights of the kernel's Landlock by the version of its
// interface that brought them (the system's headers may be older than its
// kernel).
constexpr std::uint64_t kFileSystemRights[] = {
    0,
    (1ULL << 13) - 1,  // 1: execute, read, write, make and remove every kind of entry
    (1ULL << 14) - 1,  // 2: refer (link or rename between folders)
    (1ULL << 15) - 1,  // 3: truncate
    (1ULL << 15) - 1,
    (1ULL << 16) - 1,  // 5: ioctl on devices
};
constexpr std::uint64_t kTcpBindAndConnect = 0b11;  // 4
constexpr std::uint64_t kAbstractSocketsAndSignals = 0b11;  // 6: scoped to the helper itself

// The ruleset's attributes as the newest interface has them; older ones
// read only the first.
struct RulesetAttributes {
    std::uint64_t handled_access_fs = 0;
    std::uint64_t handled_access_net = 0;
    std::uint64_t scoped = 0;
};

// Every file-system right refused, with no folder excepted, and TCP and
// signals to other processes where the kernel can refuse them too. A
// kernel without Landlock is left as it is.
void restrict_with_landlock() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi <= 0) return;
    RulesetAttributes attributes;
    attributes.handled_access_fs =
        kFileSystemRights[std::min(static_cast<std::size_t>(abi), std::size(kFileSystemRights) - 1)];
    std::size_t size = sizeof attributes.handled_access_fs;
    if (abi >= 4) {
        attributes.handled_access_net = kTcpBindAndConnect;
        size += sizeof attributes.handled_access_net;
    }
    if (abi >= 6) {
        attributes.scoped = kAbstractSocketsAndSignals;
        size += sizeof attributes.scoped;
    }
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, size, 0);
    if (ruleset < 0) return;
    ::syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0);
    ::close(static_cast<int>(ruleset));
}

// What decoding, its threads and the channel need, by name: a name this
// architecture lacks is passed over.
constexpr const char* kAllowed[] = {
    // The channel and the files handed over.
    "read", "readv", "pread64", "write", "writev", "pwrite64", "lseek", "recvmsg", "sendmsg", "poll", "ppoll",
    "close", "fstat", "ftruncate", "fallocate", "dup", "dup3",
    // Memory.
    "brk", "munmap", "mremap", "madvise", "memfd_create", "membarrier",
    // Threads, time and the rest of a running process.
    "futex", "set_robust_list", "rseq", "sched_yield", "sched_getaffinity", "getpid", "gettid", "getrandom",
    "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "rt_sigprocmask",
    "rt_sigaction", "rt_sigreturn", "sigaltstack", "prlimit64", "getrusage", "exit", "exit_group",
};

// Refused by ending the helper at once: a decoder never has a reason to,
// and code that tries has taken the helper over.
constexpr const char* kEndingTheHelper[] = {
    "execve", "execveat", "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    "ptrace", "process_vm_readv", "process_vm_writev",
};

// One argument's test, as libseccomp's SCMP_A0... macros make it (their
// compound literals are C's, not C++'s).
constexpr scmp_arg_cmp argument(unsigned index, scmp_compare op, scmp_datum_t value, scmp_datum_t other = 0) {
    return {index, op, value, other};
}

void add(scmp_filter_ctx filter, std::uint32_t action, const char* name, unsigned count = 0,
         const scmp_arg_cmp* conditions = nullptr) {
    const int call = ::seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) return;
    ::seccomp_rule_add_array(filter, action, call, count, conditions);
}

// Every other call fails with EPERM. Opening a file, by any call, fails
// so too (and Landlock refuses it again).
void restrict_with_seccomp() {
    const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) return;
    for (const char* name : kAllowed) add(filter, SCMP_ACT_ALLOW, name);
#ifdef ORVANTA_ADDRESS_SANITIZER
    // The sanitizers tell readable memory by writing it into a pipe.
    add(filter, SCMP_ACT_ALLOW, "pipe2");
#endif
    for (const char* name : kEndingTheHelper) add(filter, SCMP_ACT_KILL_PROCESS, name);

    // A photo's memory, never executable: no code but what is loaded.
    const scmp_arg_cmp not_executable[] = {argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)};
    add(filter, SCMP_ACT_ALLOW, "mmap", 1, not_executable);
    add(filter, SCMP_ACT_ALLOW, "mprotect", 1, not_executable);
    // Threads of its own, never another process.
    const scmp_arg_cmp thread[] = {argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)};
    add(filter, SCMP_ACT_ALLOW, "clone", 1, thread);
    // clone3 passes its flags in memory, which a filter cannot read: the C
    // library takes clone instead when clone3 is said to be absent.
    add(filter, SCMP_ACT_ERRNO(ENOSYS), "clone3");
    // A descriptor's own state, and the seals of a block of memory; the
    // status of the very file a descriptor holds, not of a path.
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC, F_ADD_SEALS, F_GET_SEALS}) {
        const scmp_arg_cmp fcntl_command[] = {argument(1, SCMP_CMP_EQ, static_cast<scmp_datum_t>(command))};
        add(filter, SCMP_ACT_ALLOW, "fcntl", 1, fcntl_command);
    }
    const scmp_arg_cmp empty_path[] = {argument(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)};
    add(filter, SCMP_ACT_ALLOW, "newfstatat", 1, empty_path);
    const scmp_arg_cmp empty_statx_path[] = {argument(2, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)};
    add(filter, SCMP_ACT_ALLOW, "statx", 1, empty_statx_path);
    // A crash or an abort signals the helper itself, and only that.
    const scmp_arg_cmp own_process[] = {argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))};
    add(filter, SCMP_ACT_ALLOW, "tgkill", 1, own_process);
    ::seccomp_load(filter);
    ::seccomp_release(filter);
}

}  // namespace

void leave_namespaces() {
    // Each on its own: a system may allow some and not others.
    ::unshare(CLONE_NEWUSER);
    ::unshare(CLONE_NEWNET | CLONE_NEWIPC);
}

void lock_down() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
    restrict_with_landlock();
    restrict_with_seccomp();
}

}  // namespace orvanta::helper_platform
