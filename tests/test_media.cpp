// Runs onto real file systems of the kinds users hand photos over on: FAT32,
// exFAT and NTFS images mounted through FUSE, and a slow stick, set up by
// with_media.sh. What the file system cannot hold costs no file; what it
// refuses gets a message that says why; nothing half-written is left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

#include "files/file_system_facts.h"
#include "run/copy_run.h"
#include "run/source_index.h"
#include "files/spelling_key.h"
#include "tests/support/direct_reducer.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/other_machine.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

struct Medium {
    std::string kind;
    bool case_insensitive;
    std::set<std::string> refused;  // names its driver refuses, of those below
};

const std::vector<std::string> kAwkwardNames{"a:b.txt", "q?.txt", "star*.txt", "trail."};

// FAT and exFAT take a trailing dot (the drivers keep it); NTFS under
// Windows' rules refuses it, and, in its POSIX namespace, tells cases apart.
const std::vector<Medium> kMedia{
    {"fat32", true, {"a:b.txt", "q?.txt", "star*.txt"}},
    {"exfat", true, {"a:b.txt", "q?.txt", "star*.txt"}},
    {"ntfs", false, {"a:b.txt", "q?.txt", "star*.txt", "trail."}},
};

// Where with_media.sh mounted each kind: ORVANTA_MEDIA="fat32=/path:exfat=/path:...".
std::map<std::string, std::string> mounted_media() {
    std::map<std::string, std::string> media;
    const char* text = std::getenv("ORVANTA_MEDIA");
    std::string rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string entry = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) media[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return media;
}

class NoCancel : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

// Empties a mounted medium between cases.
void empty_folder(const std::string& folder) {
    for (const std::string& entry : testing::sorted_entries(folder)) {
        ASSERT_EQ(std::system(("rm -rf '" + folder + "/" + entry + "'").c_str()), 0);
    }
}

std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& entry : testing::sorted_entries(folder)) {
        if (entry.starts_with(".orvanta-")) found.push_back(entry);
    }
    return found;
}

// Fills the medium until it refuses more, then frees room bytes.
void fill_leaving(const std::string& folder, std::size_t room, const std::string& filler) {
    write_file(folder + "/room", std::string(room, 'r'));
    const int fd = ::open((folder + "/" + filler).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // Smaller and smaller writes: a driver may refuse a write larger than
    // the room left, however much room there is.
    const std::string block(1 << 20, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 8) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    ::close(fd);
    ASSERT_EQ(::unlink((folder + "/room").c_str()), 0);
}

class Media : public ::testing::TestWithParam<Medium> {
protected:
    void SetUp() override {
        const auto media = mounted_media();
        const auto found = media.find(GetParam().kind);
        if (found == media.end()) GTEST_SKIP() << "no " << GetParam().kind << " medium mounted (run by with_media.sh)";
        dest_ = found->second;
        empty_folder(dest_);
    }
    void TearDown() override {
        if (!dest_.empty()) empty_folder(dest_);
    }

    RunOutcome run(const std::string& src, const std::vector<std::string>& names, const ReductionSettings& reduction = {}) {
        std::string text;
        for (const std::string& name : names) text += name + "\n";
        NoCancel hooks;
        return run_copy({src, dest_, text, reduction, {}}, &reducer_, hooks);
    }

    std::string dest_;
    testing::DirectReducer reducer_;
};

TEST_P(Media, KeepsWhatItCanHoldAndSaysWhyForTheRest) {
    const Medium& medium = GetParam();
    TempDir src;
    const std::vector<mode_t> modes{0600, 0644, 0700, 0755};
    std::vector<std::string> names;
    for (const mode_t mode : modes) {
        const std::string name = "mode" + std::to_string(mode) + ".sh";
        write_file(src / name, "echo " + name);
        ::chmod((src / name).c_str(), mode);
        names.push_back(name);
    }
    testing::write_bytes(src / "photo.jpg", testing::make_jpeg(testing::make_pattern(640, 480, 3)));
    write_file(src / "Report.TXT", "the first");
    write_file(src / "sub/report.txt", "the second");
    for (const std::string& name : kAwkwardNames) write_file(src / name, name);
    names.insert(names.end(), {"photo.jpg", "Report.TXT", "report.txt"});
    names.insert(names.end(), kAwkwardNames.begin(), kAwkwardNames.end());

    const RunOutcome outcome = run(src.path(), names, {true, ResizeMode::pixel, "64"});
    ASSERT_EQ(outcome.rows.size(), names.size());
    std::map<std::string, ReportRow> rows;
    for (const ReportRow& row : outcome.rows) rows[row.input_name] = row;

    // Permission bits it cannot hold are no failure.
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(rows[names[i]].outcome, "成功") << names[i] << ": " << rows[names[i]].detail;
        EXPECT_EQ(read_file(dest_ + "/" + names[i]), "echo " + names[i]);
    }
    EXPECT_EQ(rows["photo.jpg"].outcome, "成功") << rows["photo.jpg"].detail;
    const testing::JpegFacts photo = testing::read_jpeg(testing::read_bytes(dest_ + "/photo.jpg"));
    EXPECT_EQ(photo.width, 64);
    EXPECT_EQ(photo.height, 48);

    // Two spellings of one name: never a silent overwrite.
    EXPECT_EQ(rows["Report.TXT"].outcome, "成功");
    if (medium.case_insensitive) {
        EXPECT_EQ(rows["report.txt"].outcome, "失敗");
        EXPECT_EQ(rows["report.txt"].detail,
                  "システムエラー: 大文字・小文字だけが異なる同名のファイルを、この実行で既にコピーしています: Report.TXT");
        EXPECT_EQ(read_file(dest_ + "/Report.TXT"), "the first");
    } else {
        EXPECT_EQ(rows["report.txt"].outcome, "成功");
        EXPECT_EQ(read_file(dest_ + "/Report.TXT"), "the first");
        EXPECT_EQ(read_file(dest_ + "/report.txt"), "the second");
    }

    // Names the file system refuses, with what in them.
    for (const std::string& name : kAwkwardNames) {
        if (!medium.refused.contains(name)) {
            EXPECT_EQ(rows[name].outcome, "成功") << name << ": " << rows[name].detail;
            continue;
        }
        EXPECT_EQ(rows[name].outcome, "失敗") << name;
        const std::string why = name == "trail." ? "末尾がピリオドです"
                                                 : "使えない文字「" + std::string(1, name[name.find_first_of(":?*")]) +
                                                       "」を含みます";
        EXPECT_THAT(rows[name].detail,
                    StartsWith("システムエラー: コピー先のファイルシステムではこの名前を使えません（" + why + "）: " +
                               dest_ + "/" + name + ": "));
    }
    EXPECT_THAT(leftovers(dest_), ::testing::IsEmpty());
    EXPECT_THAT(outcome.report_line, HasSubstr("【ログ出力完了】"));
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Commits of names with different spelling keys may be in flight together:
// whatever two names the file system itself takes for one file must share a
// key. Names with letters of many scripts are created one after another,
// each file holding its own name; one that finds a file already there was
// folded onto the name that file holds, and must share that name's key.
TEST_P(Media, NamesTheFileSystemTakesForOneFileShareASpellingKey) {
    const std::pair<char32_t, char32_t> ranges[] = {
        {U'A', U'Z'}, {U'a', U'z'}, {0xC0, 0x24F}, {0x370, 0x3FF}, {0x400, 0x45F}, {0x1E00, 0x1EFF},
        {0x2126, 0x212B}, {0x2160, 0x217F}, {0x24B6, 0x24E9}, {0x3041, 0x30F6}, {0x4E00, 0x4E40},
        {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFF9D},
    };
    const std::string folder = dest_ + "/fold";
    testing::make_dirs(folder);
    int folded = 0;
    for (const auto& [first, last] : ranges) {
        for (char32_t c = first; c <= last; ++c) {
            const std::string name = "f" + utf8(c) + ".t";
            const std::string path = folder + "/" + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
                ::close(fd);
            } else if (errno == EEXIST) {
                ++folded;
                // The file the name reached holds the name it was made under.
                const std::string onto = read_file(path);
                EXPECT_EQ(spelling_key(name), spelling_key(onto))
                    << GetParam().kind << " folds U+" << std::hex << static_cast<std::uint32_t>(c) << " onto " << onto;
            }
        }
    }
    if (GetParam().case_insensitive) {
        // At least the ASCII letters fold.
        EXPECT_GE(folded, 26);
    } else {
        EXPECT_EQ(folded, 0);
    }
}

// NTFS and exFAT hold names of 255 UTF-16 units: 255 kanji take 765 bytes
// of UTF-8, three times what most Linux file systems hold. Such names are
// found wherever they sort in their folder, and written.
TEST_P(Media, NamesOf255Utf16UnitsAreFoundAndWritten) {
    if (GetParam().kind == "fat32") GTEST_SKIP() << "the FAT driver keeps shorter names";
    std::string longest;
    for (int i = 0; i < 251; ++i) longest += "写";
    longest += ".txt";
    std::string kanji100;
    for (int i = 0; i < 100; ++i) kanji100 += "漢";
    const std::vector<std::string> names{"納品書.txt", longest, kanji100 + ".txt", "請求書.txt", "a.txt"};
    const std::string src = dest_ + "/src";
    for (const std::string& name : names) write_file(src + "/" + name, name.substr(0, 9));
    ASSERT_EQ(longest.size(), 757u);

    const RunOutcome outcome = run(src, names);
    ASSERT_EQ(outcome.rows.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(outcome.rows[i].outcome, "成功") << names[i].size() << " bytes: " << outcome.rows[i].detail;
        EXPECT_EQ(read_file(dest_ + "/" + names[i]), names[i].substr(0, 9));
    }
}

TEST_P(Media, AFullDestinationCostsOnlyTheNamesThatDoNotFit) {
    TempDir src;
    write_file(src / "first.txt", std::string(10'000, '1'));
    write_file(src / "big.bin", std::string(2 << 20, 'b'));
    write_file(src / "last.txt", std::string(10'000, '3'));
    // FUSE's FAT driver says "not permitted" once full: known as no room.
    EXPECT_EQ(examine_file_system(dest_).full_says_not_permitted, GetParam().kind == "fat32");
    fill_leaving(dest_, 1 << 20, "filler1");

    const RunOutcome outcome = run(src.path(), {"first.txt", "big.bin", "last.txt"});
    EXPECT_EQ(outcome.rows[0].outcome, "成功") << outcome.rows[0].detail;
    EXPECT_EQ(outcome.rows[1].outcome, "失敗");
    EXPECT_THAT(outcome.rows[1].detail, StartsWith("システムエラー: コピー先への書き込みに失敗しました: " + dest_ + "/big.bin: "));
    EXPECT_EQ(outcome.rows[2].outcome, "成功") << outcome.rows[2].detail;
    EXPECT_EQ(read_file(dest_ + "/last.txt"), std::string(10'000, '3'));
    EXPECT_THAT(leftovers(dest_), ::testing::IsEmpty());

    // The report on a disk with no room left: a warning, and no empty or
    // partial report file. Enough rows that NTFS cannot keep the report
    // inside its file record, as it keeps small files.
    for (const std::string& entry : testing::sorted_entries(dest_)) {
        if (entry.starts_with("copy_report_")) {
            ASSERT_EQ(::unlink((dest_ + "/" + entry).c_str()), 0);
        }
    }
    fill_leaving(dest_, 0, "filler2");
    std::vector<std::string> missing;
    for (int i = 0; i < 40; ++i) missing.push_back("missing-" + std::to_string(i) + ".txt");
    const RunOutcome full = run(src.path(), missing);
    EXPECT_THAT(full.report_line, StartsWith("\n\n【警告】CSVログの出力に失敗しました: "));
    for (const std::string& entry : testing::sorted_entries(dest_)) EXPECT_FALSE(entry.starts_with("copy_report_")) << entry;
    EXPECT_THAT(leftovers(dest_), ::testing::IsEmpty());
}

TEST_P(Media, AFileLargerThanTheFileSystemHoldsFailsBeforeAnythingIsWritten) {
    if (GetParam().kind != "fat32") GTEST_SKIP() << "only FAT limits a file to 4 GiB";
    TempDir src;
    const std::string huge = src / "huge.bin";
    write_file(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), (std::int64_t{1} << 32) + 1), 0);  // sparse
    const RunOutcome outcome = run(src.path(), {"huge.bin"});
    EXPECT_EQ(outcome.rows[0].detail,
              "システムエラー: コピー先のファイルシステムには大きすぎるファイルです（4294967297 バイト、上限 4294967295 "
              "バイト）: " + dest_ + "/huge.bin");
    EXPECT_THAT(leftovers(dest_), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Media, ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<Medium>& info) { return info.param.kind; });

// Cancels during the step of name 1 while workers copy the later, large
// names onto a stick that takes 4 MB a second.
class CancelAtFirst : public RunHooks {
public:
    void progress_step(int, const std::string&) override { cancelled_ = true; }
    bool cancel_requested() const override { return cancelled_; }
    void waiting() override {
        if (cancelled_) ++waits_after_cancel;
    }
    int waits_after_cancel = 0;

private:
    bool cancelled_ = false;
};

TEST(SlowMedia, ACancelEndsTheCopiesOfLaterNamesWithinAPiece) {
    const char* slow = std::getenv("ORVANTA_SLOW_MEDIA");
    if (slow == nullptr) GTEST_SKIP() << "no slow medium mounted (run by with_media.sh)";
    const std::string dest = std::string(slow) + "/dest";
    testing::make_dirs(dest);
    TempDir src;
    write_file(src / "first.txt", "first");
    constexpr std::size_t kLarge = 48 << 20;  // 12 s each at the stick's rate
    write_file(src / "later1.bin", std::string(kLarge, 'a'));
    write_file(src / "later2.bin", std::string(kLarge, 'b'));

    CancelAtFirst hooks;
    const std::uint64_t before = testing::bytes_written_by_this_process();
    const RunOutcome outcome =
        handle_names({"first.txt", "later1.bin", "later2.bin"}, scan_source_directory(src.path()), dest, {}, nullptr, hooks);
    const std::uint64_t written = testing::bytes_written_by_this_process() - before;

    EXPECT_EQ(outcome.tally, (RunTally{3, 1, 0, 2}));
    // Each worker ends after the piece it is on, not after its whole file.
    EXPECT_LT(written, kLarge / 2);
    EXPECT_GT(hooks.waits_after_cancel, 0);  // the window was drawn while they ended
    EXPECT_EQ(testing::sorted_entries(dest), std::vector<std::string>{"first.txt"});
    ASSERT_EQ(std::system(("rm -rf '" + dest + "'").c_str()), 0);
}

// On FUSE and network file systems syncfs may not reach the storage: each
// file and the report are flushed themselves before they are put in place.
TEST(SlowMedia, EveryFileIsFlushedBeforeTheFinalMessage) {
    const char* slow = std::getenv("ORVANTA_SLOW_MEDIA");
    const char* log = std::getenv("ORVANTA_SLOW_MEDIA_FSYNC_LOG");
    if (slow == nullptr || log == nullptr) GTEST_SKIP() << "no slow medium mounted (run by with_media.sh)";
    const std::string dest = std::string(slow) + "/flushed";
    testing::make_dirs(dest);
    ::unlink(log);
    TempDir src;
    write_file(src / "a.txt", "a");
    write_file(src / "b.txt", "b");
    testing::write_bytes(src / "photo.jpg", testing::make_jpeg(testing::make_pattern(64, 48, 3)));
    NoCancel hooks;
    testing::DirectReducer reducer;
    const RunOutcome outcome =
        run_copy({src.path(), dest, "a.txt\nb.txt\nphoto.jpg\n", {true, ResizeMode::percent, "50"}, {}}, &reducer, hooks);
    EXPECT_EQ(outcome.tally, (RunTally{3, 3, 0, 0}));

    // Three files and the report, each flushed once under its temporary name.
    std::ifstream flushed(log);
    int lines = 0;
    for (std::string line; std::getline(flushed, line);) {
        EXPECT_THAT(line, StartsWith("/flushed/.orvanta-"));
        ++lines;
    }
    EXPECT_EQ(lines, 4);
    ASSERT_EQ(std::system(("rm -rf '" + dest + "'").c_str()), 0);
}

// Onto a share that does not tell cases apart, commits are in flight
// together, yet a run gives the rows one name after another gives: a case
// pair and a name entered twice, each next to its partner, among 200 names.
TEST(SlowCaselessMedia, ACasePairAndATwiceEnteredNameGiveTheRowsOfOneNameAfterAnother) {
    const char* slow = std::getenv("ORVANTA_SLOW_CASELESS_MEDIA");
    if (slow == nullptr) GTEST_SKIP() << "no slow case-insensitive medium mounted (run by with_media.sh)";
    const std::string dest = std::string(slow) + "/delivered";
    testing::make_dirs(dest);
    TempDir src;
    std::vector<std::string> names;
    for (int i = 0; i < 197; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%03d.txt", i);
        write_file(src / name, name);
        names.push_back(name);
    }
    write_file(src / "Pair.TXT", "the first");
    write_file(src / "sub/pair.txt", "the second");
    names.insert(names.begin() + 60, {"Pair.TXT", "pair.txt"});
    // Entered twice in a row.
    names.insert(std::find(names.begin(), names.end(), "n120.txt") + 1, "n120.txt");
    ASSERT_EQ(names.size(), 200u);

    // Once the first dozen names are prepared, the share holds every rename
    // (its gate); commits in flight let the run go on to show later names
    // meanwhile, where one name after another would stop at the first.
    // Should the run stop there all the same, the gate opens after 20 s and
    // the test fails.
    const char* gate = std::getenv("ORVANTA_SLOW_CASELESS_GATE");
    ASSERT_NE(gate, nullptr);
    std::vector<std::string> shown;
    class Recording : public RunHooks {
    public:
        Recording(std::vector<std::string>& shown, std::string dest, std::string gate)
            : shown_(shown), dest_(std::move(dest)), gate_(std::move(gate)) {}
        ~Recording() override { open_gate(); }
        void progress_step(int idx, const std::string& name) override {
            shown_.push_back(name);
            if (idx == 1) {
                for (int i = 0; i < 2000 && leftovers(dest_).size() < 12; ++i) ::usleep(5000);
                write_file(gate_, "rename");
                safety_ = std::jthread([this](std::stop_token stop) {
                    for (int i = 0; i < 2000 && !stop.stop_requested(); ++i) ::usleep(10'000);
                    open_gate();
                });
            }
            if (idx == 12) {
                shown_while_held = ::access(gate_.c_str(), F_OK) == 0;
                open_gate();
            }
        }
        bool cancel_requested() const override { return false; }

        bool shown_while_held = false;

    private:
        void open_gate() { ::unlink(gate_.c_str()); }

        std::vector<std::string>& shown_;
        std::string dest_;
        std::string gate_;
        std::jthread safety_;
    } hooks(shown, dest, gate);
    const RunOutcome outcome = handle_names(names, scan_source_directory(src.path()), dest, {}, nullptr, hooks);

    EXPECT_EQ(shown, names);
    ASSERT_EQ(outcome.rows.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ReportRow& row = outcome.rows[i];
        EXPECT_EQ(row.input_name, names[i]);
        if (i == 61) {
            EXPECT_EQ(row.outcome, "失敗");
            EXPECT_EQ(row.detail,
                      "システムエラー: 大文字・小文字だけが異なる同名のファイルを、この実行で既にコピーしています: Pair.TXT");
        } else {
            EXPECT_EQ(row.outcome, "成功") << names[i] << ": " << row.detail;
        }
    }
    EXPECT_EQ(outcome.tally, (RunTally{200, 199, 1, 0}));
    EXPECT_EQ(read_file(dest + "/Pair.TXT"), "the first");
    EXPECT_EQ(read_file(dest + "/n120.txt"), "n120.txt");
    EXPECT_EQ(testing::sorted_entries(dest).size(), 198u);
    EXPECT_THAT(leftovers(dest), ::testing::IsEmpty());
    EXPECT_TRUE(hooks.shown_while_held);
    ASSERT_EQ(std::system(("rm -rf '" + dest + "'").c_str()), 0);
}

// A listing that fails part-way with "try again" is asked again: the names
// after the failure are found too.
TEST(FlakyShare, AListingRefusedOnceForNowIsAskedAgain) {
    const char* flaky = std::getenv("ORVANTA_FLAKY_MEDIA");
    if (flaky == nullptr) GTEST_SKIP() << "no flaky share mounted (run by with_media.sh)";
    const std::string folder = std::string(flaky) + "/many";
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        names.push_back("photo_with_a_rather_long_name_" + std::to_string(i) + ".jpg");
        write_file(folder + "/" + names.back(), "");
    }
    const SourceIndex index = scan_source_directory(flaky);
    for (const std::string& name : names) EXPECT_TRUE(index.find(name).has_value()) << name;
}

// Pulls a stick out at a name's step: its FUSE driver ends, as when the
// disk it serves is gone. Notes any wait for a share the run would show.
class PullAtStep : public RunHooks {
public:
    PullAtStep(std::string mount, int at) : mount_(std::move(mount)), at_(at) {}
    int waits = 0;
    void progress_step(int idx, const std::string&) override {
        if (idx == at_) {
            std::system(("pkill -KILL -f 'exfat-fuse .* " + mount_ + "$'").c_str());
        }
    }
    bool cancel_requested() const override { return false; }
    void waiting_for_share(std::chrono::seconds) override { ++waits; }

private:
    std::string mount_;
    int at_;
};

// A stick reached through FUSE (exfat-fuse, ntfs-3g: fuseblk) is a disk of
// this machine, no share: pulled out mid-run, its names fail at once with
// their own error, nothing is waited for, and the report, which cannot be
// written there either, is offered to be saved elsewhere.
TEST(PulledStick, ANameOnAStickPulledOutFailsAtOnce) {
    const char* stick = std::getenv("ORVANTA_PULLED_STICK");
    if (stick == nullptr) GTEST_SKIP() << "no stick to pull mounted (run by with_media.sh)";
    const FileSystemFacts facts = examine_file_system(stick);
    EXPECT_TRUE(facts.remote);
    EXPECT_FALSE(facts.network);
    TempDir src;
    std::string names;
    for (int i = 0; i < 100; ++i) {
        write_file(src / ("n" + std::to_string(i) + ".bin"), std::string(64 * 1024, 'n'));
        names += "n" + std::to_string(i) + ".bin\n";
    }
    PullAtStep hooks(stick, 30);
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = run_copy({src.path(), stick, names, {}, {}}, nullptr, hooks);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(hooks.waits, 0);
    EXPECT_GT(outcome.tally.success_count, 0);
    EXPECT_EQ(outcome.rows.back().outcome, "失敗");
    EXPECT_THAT(outcome.rows.back().detail, HasSubstr("Transport endpoint is not connected"));
    EXPECT_TRUE(outcome.unwritten_report.has_value());
}

// Two colleagues copy into one NAS folder at once, from two machines whose
// process numbers may well coincide: neither run touches the other's files
// under way, so every file is written, and flushed, once. The first run's
// files are held under their temporary names (the share holds their
// flushes) until the second's clean-up of left-behind temporaries has run
// over them.
TEST(SharedFolder, RunsFromTwoMachinesAtOnceLeaveEachOthersFilesAlone) {
    const char* nas = std::getenv("ORVANTA_NAS_MEDIA");
    const char* log = std::getenv("ORVANTA_NAS_FSYNC_LOG");
    const char* gate = std::getenv("ORVANTA_NAS_GATE");
    if (nas == nullptr || log == nullptr || gate == nullptr) GTEST_SKIP() << "no NAS folder mounted (run by with_media.sh)";
    const std::string dest = std::string(nas) + "/shared";
    testing::make_dirs(dest);
    ::unlink(log);
    TempDir src;
    std::string first_names, second_names;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "first-" + std::to_string(i) + ".txt";
        write_file(src / name, name);
        first_names += name + "\n";
    }
    for (int i = 0; i < 20; ++i) {
        const std::string name = "second-" + std::to_string(i) + ".txt";
        write_file(src / name, name);
        second_names += name + "\n";
    }

    write_file(gate, "fsync");
    const pid_t first = testing::run_as_machine("machine-a", 0, src.path(), dest, first_names);
    const auto under_way = [&](const std::string& machine) {
        const std::vector<std::string> files = leftovers(dest);
        return std::any_of(files.begin(), files.end(),
                           [&](const std::string& name) { return name.starts_with(".orvanta-" + machine + "."); });
    };
    // The second starts once the first has files under way in the folder,
    // held there; its files appear once its clean-up has run.
    for (int waited = 0; waited < 3000 && !under_way("machine-a"); ++waited) ::usleep(10'000);
    ASSERT_TRUE(under_way("machine-a"));
    const pid_t second = testing::run_as_machine("machine-b", 1, src.path(), dest, second_names);
    for (int waited = 0; waited < 3000 && !under_way("machine-b"); ++waited) ::usleep(10'000);
    EXPECT_TRUE(under_way("machine-b"));
    EXPECT_TRUE(under_way("machine-a"));
    ASSERT_EQ(::unlink(gate), 0);
    EXPECT_EQ(testing::exit_status(first), 0);
    EXPECT_EQ(testing::exit_status(second), 0);

    // 220 files and two reports, each flushed once under its temporary name:
    // nothing done again.
    std::ifstream flushed(log);
    int lines = 0;
    for (std::string line; std::getline(flushed, line);) {
        EXPECT_THAT(line, StartsWith("/shared/.orvanta-machine-"));
        ++lines;
    }
    EXPECT_EQ(lines, 222);
    EXPECT_THAT(leftovers(dest), ::testing::IsEmpty());
    for (int i = 0; i < 200; i += 37) EXPECT_EQ(read_file(dest + "/first-" + std::to_string(i) + ".txt"), "first-" + std::to_string(i) + ".txt");
    ASSERT_EQ(std::system(("rm -rf '" + dest + "'").c_str()), 0);
}

}  // namespace
}  // namespace orvanta
