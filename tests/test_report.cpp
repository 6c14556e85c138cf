/*
 * Checks the CSV report from single fields up to files on disk. Field quoting, the layout and the
 * file name are tested with fixed input, while write_report runs against real folders and its
 * returned text is taken apart for the file name. The round trip goes through an external Python
 * reader, so writer and reader cannot share a mistake. The last tests cover taken names, a missing
 * folder and one without write permission, where failure is reported in the returned text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

#include "run/report_writer.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;
using testing::read_file;

const std::vector<ReportRow> kSmallRows{
    success_row("a.jpg", "/photos/2024/a.jpg", kPlainCopyDetail),
    not_found_row("b.jpg"),
    cancelled_row("c.jpg"),
};

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    // A comma, a quote, a line feed or a carriage return forces quoting, and inner quotes are
    // doubled; outer spaces, tabs and semicolons do not. A byte that is not valid UTF-8 becomes
    // U+FFFD. The literals are split after the hex escape because it would otherwise take in the b
    // of byte.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" spaced ", " spaced "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"tab\there;semi", "tab\there;semi"},
        {"bad\xff" "byte", "bad\xEF\xBF\xBD" "byte"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(csv_field(text), expected) << text;
}

TEST(Report, MatchesTheFixtureByteForByte) {
    EXPECT_EQ(format_report({3, 1, 1, 1}, kSmallRows, "2025-03-14 09:30:05"),
              read_file(std::string(ORVANTA_SOURCE_DIR) + "/tests/fixtures/small_report.csv"));
}

TEST(Report, FileNameFromTheLocalTime) {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March and prints as 03.
    time.tm_year = 2025 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 14;
    time.tm_hour = 9;
    time.tm_min = 30;
    time.tm_sec = 5;
    EXPECT_EQ(report_file_stem(time), "copy_report_20250314_093005");
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The report as Python's csv module reads it.
std::vector<std::vector<std::string>> read_with_python(const std::string& path) {
    const std::string command = "python3 '" + std::string(ORVANTA_SOURCE_DIR) + "/tests/read_report.py' '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);
    std::vector<std::vector<std::string>> records;
    std::size_t start = 0;
    // Fields arrive as hex parted by spaces, one record a line, so line breaks and spaces inside a
    // field cannot be mistaken for separators.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> fields;
        const std::string line = output.substr(start, end - start);
        std::size_t field_start = 0;
        // An empty line is a record without fields; entering the loop would give it one empty
        // field instead.
        for (std::size_t space; !line.empty(); field_start = space + 1) {
            space = line.find(' ', field_start);
            fields.push_back(from_hex(line.substr(field_start, space - field_start)));
            if (space == std::string::npos) break;
        }
        records.push_back(fields);
    }
    return records;
}

TEST(Report, RoundTripsThroughAnIndependentReader) {
    TempDir dest;
    const std::vector<ReportRow> rows{
        success_row("a,b.jpg", "/photos/x,y/a,b.jpg", kPlainCopyDetail),
        failure_row("say \"cheese\".jpg", "/p/\"q\"/say \"cheese\".jpg", "コピー先にファイルを作成できません: /d,e: No space"),
        not_found_row("line\nbreak.jpg"),
        success_row("odd.jpg", "/caf\xe9/odd.jpg", kPlainCopyDetail),
    };
    // The counts are total, succeeded, failed and cancelled; the file not found counts among the
    // failed, so 4 = 2 + 2 + 0.
    const std::string line = write_report(dest.path(), {4, 2, 2, 0}, rows);
    ASSERT_THAT(line, StartsWith("\n\n【ログ出力完了】\nコピー先に結果レポートを出力しました：\ncopy_report_"));
    const std::string name = line.substr(line.rfind('\n') + 1);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(copy_report_\d{8}_\d{6}\.csv)"))) << name;

    const auto records = read_with_python(dest / name);
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[0], std::vector<std::string>{"【処理サマリー】"});
    EXPECT_TRUE(std::regex_match(records[2][0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(std::vector<std::string>(records[2].begin() + 1, records[2].end()),
              (std::vector<std::string>{"4", "2", "2", "0"}));
    EXPECT_TRUE(records[3].empty());
    // The fourth row is left out because its path is not valid UTF-8 and comes back changed; it is
    // checked separately.
    for (std::size_t i = 0; i < 3; ++i) {
        const ReportRow& row = rows[i];
        EXPECT_EQ(records[5 + i],
                  (std::vector<std::string>{row.input_name, row.search_result, row.source_path, row.outcome, row.detail}));
    }
    EXPECT_EQ(records[8][2], "/caf\uFFFD/odd.jpg");
}

// Two runs ending in one second into one folder (colleagues on one NAS
// folder): the later report takes the next free name, never the earlier
// one's, and never writes through a link standing at a name.
TEST(Report, NeverReplacesAFileOfItsName) {
    TempDir dest;
    TempDir elsewhere;
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> stems;
    // Names for three successive seconds are taken, since the clock may tick before write_report
    // picks its own.
    for (std::time_t t = now; t < now + 3; ++t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        stems.push_back(report_file_stem(local));
        testing::write_file(dest / (stems.back() + ".csv"), "an earlier report");
        // The link's target does not exist, so a check that follows links would call the name
        // free, and writing would create the file elsewhere. With both names taken, _3 comes next.
        ASSERT_EQ(::symlink((elsewhere / "target.csv").c_str(), (dest / (stems.back() + "_2.csv")).c_str()), 0);
    }
    const std::string line = write_report(dest.path(), {1, 0, 1, 0}, {not_found_row("a.jpg")});
    const std::string name = line.substr(line.rfind('\n') + 1);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(copy_report_\d{8}_\d{6}_3\.csv)"))) << line;
    EXPECT_THAT(read_file(dest / name), HasSubstr("a.jpg"));
    for (const std::string& stem : stems) EXPECT_EQ(read_file(dest / (stem + ".csv")), "an earlier report");
    EXPECT_THAT(testing::sorted_entries(elsewhere.path()), ::testing::IsEmpty());
}

TEST(Report, FailureFormWhenTheFolderIsMissing) {
    TempDir dir;
    const std::string line = write_report(dir / "gone", {1, 0, 1, 0}, {not_found_row("a.jpg")});
    EXPECT_THAT(line, StartsWith("\n\n【警告】CSVログの出力に失敗しました: レポートファイルを作成できません: " +
                                 (dir / "gone/copy_report_")));
    EXPECT_THAT(line, HasSubstr(".csv: No such file or directory"));
}

int report_into_read_only(void* context) {
    const std::string line = write_report(*static_cast<std::string*>(context), {0, 0, 0, 0}, {});
    return line.find("【警告】CSVログの出力に失敗しました: ") != std::string::npos &&
                   line.find("Permission denied") != std::string::npos
               ? 0
               : 1;
}

TEST(Report, FailureFormWhenTheFolderIsNotWritable) {
    TempDir dir;
    std::string folder = dir / "ro";
    testing::make_dirs(folder);
    ::chmod(folder.c_str(), 0555);
    // Root ignores permission bits, so the check runs without privileges; mode 0555 lets the
    // folder be read and entered but not written.
    EXPECT_EQ(testing::run_unprivileged(report_into_read_only, &folder), 0);
}

}  // namespace
}  // namespace orvanta
