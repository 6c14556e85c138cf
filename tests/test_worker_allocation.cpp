// An allocation that fails on a worker, while it looks a name up, ends as
// that name's row: the run goes on and the program stays.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

#include "run/copy_run.h"
#include "run/source_index.h"
#include "tests/support/temp_tree.h"

namespace {

// The next allocation of exactly this many bytes on a thread other than
// the test's own fails.
std::atomic<std::size_t> failing_size{0};
pthread_t test_thread;

}  // namespace

// GCC takes free() of what this operator new returned for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    std::size_t expected = size;
    if (size != 0 && !pthread_equal(pthread_self(), test_thread) &&
        failing_size.compare_exchange_strong(expected, 0)) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace orvanta {
namespace {

class NoCancel : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

TEST(WorkerAllocation, ALookupThatRunsOutOfMemoryFailsItsNameOnly) {
    test_thread = pthread_self();
    testing::TempDir src, dest;
    // A name long enough that its path's allocation has a size of its own.
    const std::string unusual(201, 'u');
    testing::write_file(src / unusual, "u");
    testing::write_file(src / "next.txt", "n");
    const SourceIndex index = scan_source_directory(src.path());
    // The found path: the folder, a slash and the name, in a buffer one longer.
    failing_size = src.path().size() + 1 + unusual.size() + 1;

    NoCancel hooks;
    const RunOutcome run = handle_names({unusual, "next.txt"}, index, dest.path(), {}, nullptr, hooks, 1);
    EXPECT_EQ(failing_size, 0u) << "the lookup's allocation was never made";
    EXPECT_EQ(run.tally, (RunTally{2, 1, 1, 0}));
    EXPECT_EQ(run.rows[0], (ReportRow{unusual, "発見", "-", "失敗", "システムエラー: std::bad_alloc"}));
    EXPECT_EQ(run.rows[1].outcome, "成功");
}

}  // namespace
}  // namespace orvanta
