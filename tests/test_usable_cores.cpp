// A run sizes its threads and helpers by the cores the process may use:
// those its affinity allows, within a cgroup's CPU quota.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "files/core_binding.h"
#include "files/usable_cores.h"
#include "run/copy_run.h"
#include "run/source_index.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(UsableCores, ACpuQuotaIsReadAsWholeCoresRoundedUp) {
    const struct {
        const char* cpu_max;
        std::optional<unsigned> cores;
    } table[] = {
        {"max 100000\n", std::nullopt},  {"200000 100000\n", 2u}, {"150000 100000", 2u},
        {"50000 100000\n", 1u},          {"1600000 100000\n", 16u}, {"100000 0\n", std::nullopt},
        {"", std::nullopt},              {"garbage\n", std::nullopt}, {"-1 100000\n", std::nullopt},
    };
    for (const auto& row : table) EXPECT_EQ(cores_of_cpu_max(row.cpu_max), row.cores) << row.cpu_max;
}

TEST(UsableCores, TheTightestQuotaFromTheProcessesCgroupUpHolds) {
    TempDir root;
    write_file(root / "cpu.max", "max 100000\n");
    write_file(root / "user.slice/cpu.max", "400000 100000\n");
    write_file(root / "user.slice/app.scope/cpu.max", "max 100000\n");
    write_file(root / "user.slice/app.scope/run/cpu.max", "800000 100000\n");
    TempDir proc;
    const auto limit = [&](const std::string& cgroups) {
        write_file(proc / "cgroup", cgroups);
        return cgroup_core_limit(proc / "cgroup", root.path());
    };
    EXPECT_EQ(limit("0::/user.slice/app.scope/run\n"), 4u);
    EXPECT_EQ(limit("0::/user.slice/app.scope\n"), 4u);
    EXPECT_EQ(limit("0::/\n"), std::nullopt);
    // Only cgroup v1 hierarchies: nothing read.
    EXPECT_EQ(limit("4:cpu,cpuacct:/user.slice\n"), std::nullopt);
    EXPECT_EQ(limit("12:pids:/x\n0::/user.slice\n"), 4u);
}

// The calling thread's affinity, restored when it goes.
class Confined {
public:
    explicit Confined(const std::vector<int>& cpus) {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus) CPU_SET(cpu, &set);
        ok_ = ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~Confined() { ::sched_setaffinity(0, sizeof before_, &before_); }
    bool ok() const { return ok_; }

private:
    cpu_set_t before_;
    bool ok_ = false;
};

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    ::sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

std::optional<unsigned> this_process_quota() { return cgroup_core_limit("/proc/self/cgroup", "/sys/fs/cgroup"); }

// Counts the helpers a run asks to start and the photos reduced at once.
class CountingReducer : public ImageReducer {
public:
    PreparedFile prepare_image_resize(const std::string&, const std::string& dest_path, const ReductionSettings&,
                                      unsigned) const override {
        {
            std::lock_guard lock(mutex);
            most_at_once = std::max(most_at_once, ++at_once);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PendingFile out(dest_path);
        out.write_all("jpeg", 4);
        PreparedFile prepared = out.finish(std::nullopt);
        std::lock_guard lock(mutex);
        --at_once;
        return prepared;
    }
    void start_early(unsigned count) const override { started = count; }
    mutable std::mutex mutex;
    mutable unsigned at_once = 0;
    mutable unsigned most_at_once = 0;
    mutable unsigned started = 0;
};

class NoCancel : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

TEST(UsableCores, ARunStartsOneHelperAndReducesOnePhotoAtATimeForEachCoreItMayUse) {
    const std::vector<int> all = allowed_cpus();
    ASSERT_FALSE(all.empty());
    TempDir src, dest;
    std::string names;
    for (int i = 0; i < 40; ++i) {
        write_file(src / ("p" + std::to_string(i) + ".jpg"), "photo");
        names += "p" + std::to_string(i) + ".jpg\n";
    }
    std::vector<std::vector<int>> masks{{all[0]}};
    if (all.size() >= 2) masks.push_back({all[0], all[1]});
    if (all.size() > 2) masks.push_back(all);
    for (const std::vector<int>& mask : masks) {
        const Confined confined(mask);
        ASSERT_TRUE(confined.ok());
        const unsigned expected = std::min<unsigned>(static_cast<unsigned>(mask.size()),
                                                     this_process_quota().value_or(mask.size()));
        EXPECT_EQ(usable_cores(), expected) << mask.size() << " cores allowed";

        CountingReducer reducer;
        NoCancel hooks;
        RunRequest request;
        request.src_dir = src.path();
        request.dest_dir = dest.path();
        request.names_text = names;
        request.reduction = {true, ResizeMode::pixel, "100"};
        const RunOutcome run = run_copy(request, &reducer, hooks);
        EXPECT_EQ(run.tally.success_count, 40) << mask.size() << " cores allowed";
        EXPECT_EQ(reducer.started, std::min(expected, 40u)) << mask.size() << " cores allowed";
        EXPECT_LE(reducer.most_at_once, expected) << mask.size() << " cores allowed";
        // Kept beside the commit thread during the run, the run's thread has
        // its cores back: the next run's threads and helpers start on them.
        EXPECT_EQ(allowed_cpus(), mask) << mask.size() << " cores allowed";
    }
}

// On one core the scan's lister has no helper: it must itself list every
// folder whose listing the scan took before the lister looked at it again.
TEST(UsableCores, OnOneCoreTheScanListsTheWholeTree) {
    const std::vector<int> all = allowed_cpus();
    ASSERT_FALSE(all.empty());
    TempDir src;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 10; ++j) {
            write_file(src / ("d" + std::to_string(i) + "/e" + std::to_string(j) + "/f" + std::to_string(i * 10 + j)),
                       "x");
        }
    }
    for (int round = 0; round < 10; ++round) {
        // A scan that waits for ever fails the test instead of holding it:
        // left behind, on its own thread.
        auto scanned = std::make_shared<std::promise<std::size_t>>();
        std::future<std::size_t> names = scanned->get_future();
        std::thread([cpu = all[0], path = src.path(), scanned] {
            const Confined confined({cpu});
            scanned->set_value(confined.ok() ? scan_source_directory(path).size() : 0);
        }).detach();
        ASSERT_EQ(names.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "round " << round;
        EXPECT_EQ(names.get(), 200u) << "round " << round;
    }
}

TEST(CoreBinding, KeepsTheThreadOnItsCoreWhileItLivesThenGivesBackTheCoresItHad) {
    const std::vector<int> all = allowed_cpus();
    if (all.size() < 2) GTEST_SKIP() << "one core";
    const std::vector<int> two{all[0], all[1]};
    const Confined confined(two);
    ASSERT_TRUE(confined.ok());
    {
        const CoreBinding kept(Core{0, static_cast<unsigned>(all[1])});
        EXPECT_EQ(allowed_cpus(), std::vector<int>{all[1]});
        std::this_thread::yield();
        EXPECT_EQ(current_core()->number, static_cast<unsigned>(all[1]));
    }
    EXPECT_EQ(allowed_cpus(), two);
    // None, or a core the thread may not run on: it stays as it was.
    {
        const CoreBinding none(std::nullopt);
        EXPECT_EQ(allowed_cpus(), two);
    }
    if (all.size() >= 3) {
        const CoreBinding elsewhere(Core{0, static_cast<unsigned>(all[2])});
        EXPECT_EQ(allowed_cpus(), two);
    }
}

}  // namespace
}  // namespace orvanta
