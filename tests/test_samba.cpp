// Runs onto a real SMB share: Debian's Samba on the loopback address,
// reached through smbnetfs and through GVfs, set up by with_samba.sh. Files
// are compared on the server's side. A share that blinks, refuses a name or
// is shared with a colleague costs at most the names it truly cannot take.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

#include "files/program_end.h"
#include "run/copy_run.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/direct_reducer.h"
#include "tests/support/other_machine.h"
#include "tests/support/process_state.h"
#include "tests/support/pump_clock.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The server: its pid, and what ends and starts it again.
pid_t server_pid() {
    std::ifstream in(environment("ORVANTA_SAMBA_PIDFILE"));
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Ends the processes serving client connections: each client reconnects.
void drop_connections() {
    const std::string children = "pkill -KILL -P " + std::to_string(server_pid());
    ASSERT_EQ(std::system(children.c_str()), 0);
}

// The whole server: the processes serving connections too, which may
// outlive their parent for a while.
void stop_server() {
    const pid_t pid = server_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    std::system(("pkill -KILL -P " + std::to_string(pid)).c_str());
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
}

// The processes serving connections stop where they are, or go on: a NAS
// gone silent, holding every request, and answering again.
void pause_serving(bool paused) {
    const std::string signal = paused ? "STOP" : "CONT";
    std::system(("pkill -" + signal + " -P " + std::to_string(server_pid())).c_str());
}

void start_server() {
    ASSERT_EQ(std::system(("smbd -D -s '" + environment("ORVANTA_SAMBA_CONF") + "'").c_str()), 0);
    for (int i = 0; i < 100; ++i) {
        if (std::system("smbclient -N //127.0.0.1/nas -c ls >/dev/null 2>&1") == 0) return;
        std::this_thread::sleep_for(100ms);
    }
    FAIL() << "the share does not answer again";
}

struct Client {
    const char* name;
    const char* variable;  // where with_samba.sh says the share is mounted
};

const Client kClients[] = {{"smbnetfs", "ORVANTA_SMBNETFS_SHARE"}, {"gvfs", "ORVANTA_GVFS_SHARE"}};

std::vector<std::string> entries_starting(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& entry : testing::sorted_entries(folder)) {
        if (entry.starts_with(prefix)) found.push_back(entry);
    }
    return found;
}

// Drives a run: at a name's step, does what the test asks of the server.
class Driver : public RunHooks {
public:
    int act_at = 0;
    std::function<void()> act;
    bool cancel_at_first_wait = false;
    SharePatience patience;
    int waits = 0;
    // How many times the heading said the run waits, up to the report.
    int waits_for_names = -1;
    std::optional<std::chrono::steady_clock::time_point> cancelled_at;
    std::optional<std::chrono::steady_clock::time_point> names_done_at;
    std::optional<std::chrono::steady_clock::time_point> stopped_waiting_at;
    testing::PumpClock pumps;

    void begin(int) override { pumps.pumped(); }
    void progress_step(int idx, const std::string&) override {
        pumps.pumped();
        if (idx != act_at || !act) return;
        act();
        pumps.restart();
    }
    bool cancel_requested() const override { return cancelled_at.has_value(); }
    void waiting() override { pumps.pumped(); }
    void waiting_for_share(std::chrono::seconds) override {
        pumps.pumped();
        ++waits;
        if (!cancel_at_first_wait) return;
        if (!cancelled_at) cancelled_at = std::chrono::steady_clock::now();
        if (names_done_at && !stopped_waiting_at) stopped_waiting_at = std::chrono::steady_clock::now();
    }
    void share_back() override { pumps.pumped(); }
    void names_done() override {
        pumps.pumped();
        waits_for_names = waits;
        names_done_at = std::chrono::steady_clock::now();
    }
    bool stop_waiting_requested() const override { return stopped_waiting_at.has_value(); }
    void report_done() override { pumps.pumped(); }
    SharePatience share_patience() const override { return patience; }
};

class Samba : public ::testing::TestWithParam<Client> {
protected:
    void SetUp() override {
        mounted_ = environment(GetParam().variable);
        server_side_ = environment("ORVANTA_SAMBA_SHARE");
        if (mounted_.empty() || server_side_.empty()) GTEST_SKIP() << "no share served (run by with_samba.sh)";
        folder_ = std::string(GetParam().name) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = folder_.substr(0, folder_.find('/'));
        testing::make_dirs(server_side_ + "/" + folder_);
        dest_ = mounted_ + "/" + folder_;
    }
    void TearDown() override {
        if (server_side_.empty()) return;
        // Whatever a test did to the server, it serves again.
        pause_serving(false);
        if (std::system("smbclient -N //127.0.0.1/nas -c ls >/dev/null 2>&1") != 0) start_server();
        ASSERT_EQ(std::system(("rm -rf '" + server_side_ + "/" + folder_ + "'").c_str()), 0);
    }

    std::string make_names(const TempDir& src, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const std::string name = "file_" + std::to_string(i) + ".bin";
            write_file(src / ("f" + std::to_string(i % 7) + "/" + name), name + std::string(static_cast<std::size_t>(i) * 97, 'z'));
            text += name + "\n";
        }
        return text;
    }

    // Every name's file on the server, byte for byte as in src.
    void expect_every_file_arrived(const TempDir& src, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "file_" + std::to_string(i) + ".bin";
            ASSERT_EQ(read_file(server_side() + "/" + name), read_file(src / ("f" + std::to_string(i % 7) + "/" + name))) << name;
        }
    }

    void expect_rows_in_order_all_copied(const RunOutcome& outcome, int count) {
        ASSERT_EQ(outcome.rows.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(outcome.rows[i].input_name, "file_" + std::to_string(i) + ".bin");
            EXPECT_EQ(outcome.rows[i].outcome, "成功") << outcome.rows[i].input_name << ": " << outcome.rows[i].detail;
        }
    }

    // A run whose server stops at its 40th name and serves again after away.
    RunOutcome run_through_a_stop(const TempDir& src, const std::string& names, Driver& driver,
                                  std::chrono::seconds away) {
        std::jthread restart;
        driver.act_at = 40;
        driver.act = [&restart, away] {
            stop_server();
            restart = std::jthread([away] {
                std::this_thread::sleep_for(away);
                start_server();
            });
        };
        return run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);
    }

    std::string server_side() const { return server_side_ + "/" + folder_; }

    std::string mounted_;
    std::string server_side_;
    std::string folder_;
    std::string dest_;
};

TEST_P(Samba, AFewHundredNamesArriveWhole) {
    TempDir src;
    std::string names = make_names(src, 300);
    testing::write_bytes(src / "photo.jpg", testing::make_jpeg(testing::make_photo_like(640, 480, 3)));
    names += "photo.jpg\n";
    Driver driver;
    testing::DirectReducer reducer;
    const RunOutcome outcome =
        run_copy({src.path(), dest_, names, {true, ResizeMode::pixel, "100"}, {}}, &reducer, driver);
    EXPECT_EQ(outcome.tally, (RunTally{301, 301, 0, 0}));
    expect_every_file_arrived(src, 300);
    EXPECT_EQ(testing::read_jpeg(testing::read_bytes(server_side() + "/photo.jpg")).width, 100);
    EXPECT_EQ(entries_starting(server_side(), "copy_report_").size(), 1u);
    EXPECT_THAT(entries_starting(server_side(), ".orvanta-"), ::testing::IsEmpty());
}

// The share refuses a:b.txt and q?.txt: they fail saying why, without a
// request (smbnetfs would then answer every request with EIO for
// seconds), and every plain name is copied, the report too.
TEST_P(Samba, RefusedNamesAmongPlainOnesCostOnlyThemselves) {
    TempDir src;
    const std::vector<std::string> names{"a.txt", "a:b.txt", "b.txt", "q?.txt", "c.txt",
                                         "d.txt", "e.txt",   "f.txt", "g.txt",  "h.txt"};
    std::string text;
    for (const std::string& name : names) {
        write_file(src / name, name);
        text += name + "\n";
    }
    Driver driver;
    const RunOutcome outcome = run_copy({src.path(), dest_, text, {}, {}}, nullptr, driver);
    ASSERT_EQ(outcome.rows.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ReportRow& row = outcome.rows[i];
        if (names[i].find_first_of(":?") != std::string::npos) {
            EXPECT_EQ(row.outcome, "失敗");
            EXPECT_THAT(row.detail, StartsWith("システムエラー: コピー先のファイルシステムではこの名前を使えません（使えない文字「" +
                                               names[i].substr(names[i].find_first_of(":?"), 1) + "」を含みます）"));
        } else {
            EXPECT_EQ(row.outcome, "成功") << names[i] << ": " << row.detail;
            EXPECT_EQ(read_file(server_side() + "/" + names[i]), names[i]);
        }
    }
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
}

// Two colleagues deliver into one folder from two machines at once: both
// runs whole, no temporary left, and two reports, however close their ends.
TEST_P(Samba, TwoMachinesDeliverIntoOneFolderAtOnce) {
    TempDir src;
    std::string first_names;
    std::string second_names;
    for (int i = 0; i < 60; ++i) {
        write_file(src / ("a" + std::to_string(i) + ".txt"), "a" + std::to_string(i));
        write_file(src / ("b" + std::to_string(i) + ".txt"), "b" + std::to_string(i));
        first_names += "a" + std::to_string(i) + ".txt\n";
        second_names += "b" + std::to_string(i) + ".txt\n";
    }
    const pid_t first = testing::run_as_machine("colleague-a", 0, src.path(), dest_, first_names);
    const pid_t second = testing::run_as_machine("colleague-b", 0, src.path(), dest_, second_names);
    EXPECT_EQ(testing::exit_status(first), 0);
    EXPECT_EQ(testing::exit_status(second), 0);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(read_file(server_side() + "/a" + std::to_string(i) + ".txt"), "a" + std::to_string(i));
        EXPECT_EQ(read_file(server_side() + "/b" + std::to_string(i) + ".txt"), "b" + std::to_string(i));
    }
    EXPECT_EQ(entries_starting(server_side(), "copy_report_").size(), 2u);
    EXPECT_THAT(entries_starting(server_side(), ".orvanta-"), ::testing::IsEmpty());
}

// The processes serving the connections end mid-run, as when a NAS restarts
// its service: the client reconnects, every name arrives.
TEST_P(Samba, ABlinkOfTheConnectionCostsNoName) {
    TempDir src;
    const std::string names = make_names(src, 200);
    Driver driver;
    driver.act_at = 60;
    driver.act = [] { drop_connections(); };
    const RunOutcome outcome = run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);
    expect_rows_in_order_all_copied(outcome, 200);
    expect_every_file_arrived(src, 200);
    EXPECT_EQ(entries_starting(server_side(), "copy_report_").size(), 1u);
    EXPECT_THAT(entries_starting(server_side(), ".orvanta-"), ::testing::IsEmpty());
}

// The server stops for 5 s mid-run and starts again: the run waits for it,
// and every name arrives, the report too.
TEST_P(Samba, AServerStoppedForFiveSecondsCostsNoName) {
    TempDir src;
    const std::string names = make_names(src, 200);
    Driver driver;
    const RunOutcome outcome = run_through_a_stop(src, names, driver, 5s);
    expect_rows_in_order_all_copied(outcome, 200);
    expect_every_file_arrived(src, 200);
    EXPECT_GT(driver.waits, 0);
    EXPECT_EQ(entries_starting(server_side(), "copy_report_").size(), 1u);
    EXPECT_THAT(entries_starting(server_side(), ".orvanta-"), ::testing::IsEmpty());
}

// A NAS restarting after an update is away for minutes: the server stopped
// for 90 s mid-run and started again, the run waits for it, and every name
// arrives, the report too.
TEST_P(Samba, AServerAwayForMinutesCostsNoName) {
    TempDir src;
    const std::string names = make_names(src, 200);
    Driver driver;
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = run_through_a_stop(src, names, driver, 90s);
    testing::print_figure(std::string(GetParam().name) + ": a run of 200 names through a 90 s stop, less the stop",
                          std::chrono::steady_clock::now() - start - 90s);
    testing::print_figure(std::string(GetParam().name) + ": the longest gap between pumps", driver.pumps.longest_gap());
    EXPECT_LT(driver.pumps.longest_gap(), testing::kFrozen);
    expect_rows_in_order_all_copied(outcome, 200);
    expect_every_file_arrived(src, 200);
    EXPECT_GT(driver.waits, 0);
    EXPECT_EQ(entries_starting(server_side(), "copy_report_").size(), 1u);
    EXPECT_THAT(entries_starting(server_side(), ".orvanta-"), ::testing::IsEmpty());
}

// The user cancels while the server is away: the names end within 2 s, the
// names after the one waited for cancelled; the report is tried, waits for
// the share, and once the user will not wait, the final box comes within
// 2 s and offers it to be saved elsewhere. Once the server is back, no
// temporary of the run stays, the program still running.
TEST_P(Samba, ACancelWhileTheServerIsAwayEndsWithinTwoSeconds) {
    TempDir src;
    const std::string names = make_names(src, 40);
    Driver driver;
    driver.act_at = 10;
    driver.act = [] { stop_server(); };
    driver.cancel_at_first_wait = true;
    const RunOutcome outcome = run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);
    const auto ended = std::chrono::steady_clock::now();
    start_server();
    ASSERT_TRUE(driver.cancelled_at && driver.names_done_at && driver.stopped_waiting_at);
    testing::print_figure(std::string(GetParam().name) + ": from the cancel to the names' end",
                          *driver.names_done_at - *driver.cancelled_at);
    testing::print_figure(std::string(GetParam().name) + ": from not waiting for the report to the final box",
                          ended - *driver.stopped_waiting_at);
    testing::print_figure(std::string(GetParam().name) + ": cancelled, the longest gap between pumps",
                          driver.pumps.longest_gap());
    EXPECT_LT(*driver.names_done_at - *driver.cancelled_at, 2s);
    EXPECT_LT(ended - *driver.stopped_waiting_at, 2s);
    EXPECT_LT(driver.pumps.longest_gap(), testing::kFrozen);
    // The names' wait ended at its first heading.
    EXPECT_EQ(driver.waits_for_names, 1);
    EXPECT_GT(outcome.tally.cancelled_count, 0);
    EXPECT_EQ(outcome.tally.success_count + outcome.tally.failed_count + outcome.tally.cancelled_count, 40);
    EXPECT_EQ(outcome.notice.title, "処理中断");
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【警告】CSVログの出力に失敗しました: "));
    ASSERT_TRUE(outcome.unwritten_report.has_value());
    EXPECT_THAT(outcome.unwritten_report->content, HasSubstr(",中断,"));
    std::vector<std::string> left;
    for (int i = 0; i < 300; ++i) {
        left = entries_starting(server_side(), ".orvanta-");
        if (left.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_THAT(left, ::testing::IsEmpty());
}

// The server goes silent mid-run, the user cancels and will not wait for
// the report, and closes the window while the share still holds the run's
// requests: the program stays, windowless, and once the server answers
// again it removes what the run gave up and ends, leaving no temporary on
// the NAS. The program is this test again, started afresh.
TEST_P(Samba, ClosedWhileTheShareHoldsRequestsTheProgramLeavesNothingOnIt) {
    if (const char* ran = std::getenv("ORVANTA_TEST_RAN")) {
        TempDir src;
        const std::string names = make_names(src, 60);
        Driver driver;
        driver.act_at = 20;
        driver.act = [] { pause_serving(true); };
        driver.cancel_at_first_wait = true;
        run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);
        write_file(ran, "ran");
        std::exit(end_program(driver.cancelled_at ? 0 : 3, std::chrono::minutes(2)));
    }
    TempDir marks;
    const std::string ran = marks / "ran";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ORVANTA_TEST_RAN", ran.c_str(), 1);
        const std::string filter = std::string("--gtest_filter=") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::execl("/proc/self/exe", "samba_tests", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 600 && ::access(ran.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
    const bool run_ended = ::access(ran.c_str(), F_OK) == 0;
    EXPECT_TRUE(run_ended) << "the run did not end";
    if (run_ended) {
        EXPECT_FALSE(testing::leader_exits_within(child, 1s)) << "it ended while the share held its requests";
    }
    pause_serving(false);
    EXPECT_TRUE(testing::leader_exits_within(child, 60s)) << "it did not end once the share answered";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_THAT(entries_starting(server_side(), ".orvanta-"), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Clients, Samba, ::testing::ValuesIn(kClients),
                         [](const ::testing::TestParamInfo<Client>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta
