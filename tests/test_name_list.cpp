/*
 * Checks how a block of text becomes a list of file names, and which notice, if there is one,
 * stands in the way of a run. The table feeds one text per case to parse_file_names and compares
 * the whole list, so order, duplicates and exact bytes count. The later tests hand name lists,
 * folders and flags to check_request and check_imaging, where an empty result means that nothing
 * is wrong.
 */
#include <gtest/gtest.h>

#include "run/name_list.h"
#include "run/request_checks.h"

namespace orvanta {
namespace {

using Names = std::vector<std::string>;

struct ParseCase {
    const char* label;
    std::string text;
    Names expected;
};

class ParseFileNames : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFileNames, SplitsTrimsAndKeepsOrder) { EXPECT_EQ(parse_file_names(GetParam().text), GetParam().expected); }

// Literals such as "\x1c" "d" are split because a hex escape takes in every hex digit that follows
// it. Pieces left blank by trimming vanish, so "a\r\nb\r\n\r\nc" gives three names, not four.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFileNames,
    ::testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"lf", "a.jpg\nb.jpg\n", {"a.jpg", "b.jpg"}},
        ParseCase{"crlf_is_one_break", "a\r\nb\r\n\r\nc", {"a", "b", "c"}},
        ParseCase{"lone_cr", "a\rb", {"a", "b"}},
        ParseCase{"lf_cr_is_two_breaks", "a\n\rb", {"a", "b"}},
        ParseCase{"vt_ff_separators", std::string("a\vb\fc\x1c" "d\x1d" "e\x1e" "f"), {"a", "b", "c", "d", "e", "f"}},
        ParseCase{"nel_ls_ps", "a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
        ParseCase{"unit_separator_trimmed_not_a_break", "\x1f" "a\x1f" "b\x1f", {"a\x1f" "b"}},
        ParseCase{"ideographic_and_nbsp_trimmed", "\u3000a.jpg\u00a0\n\u2003b c\t", {"a.jpg", "b c"}},
        ParseCase{"inner_white_space_kept", "IMG 0001\u3000copy.jpg", {"IMG 0001\u3000copy.jpg"}},
        ParseCase{"only_blank_lines", " \n\u3000\n\t\u00a0\r\n\u205f", {}},
        ParseCase{"duplicates_kept_in_order", "b\na\nb\n", {"b", "a", "b"}},
        ParseCase{"zero_width_space_is_not_white_space", "\u200ba", {"\u200ba"}},
        ParseCase{"invalid_bytes_kept", "\xff" "a\xfe\n", {"\xff" "a\xfe"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The folders are looked at before the names: with both the destination and the names empty, the
// folder warning is the one given.
TEST(CheckRequest, WarnsInOrderAndCountsPlainly) {
    const Names one{"a.jpg"};
    ASSERT_TRUE(check_request("", "/d", one));
    EXPECT_EQ(check_request("", "/d", one)->text, "コピー元とコピー先のフォルダーを選択してください。");
    EXPECT_EQ(check_request("/s", "", {})->text, "コピー元とコピー先のフォルダーを選択してください。");
    EXPECT_EQ(check_request("/s", "/d", {})->text, "コピーするファイル名が入力されていません。");
    EXPECT_EQ(check_request("/s", "/d", {})->title, "警告");
    EXPECT_EQ(check_request("/s", "/d", {})->kind, RunNotice::Kind::warning);

    // The limit is inclusive, and repeated names count: 10000 pass, 10001 do not.
    Names many(10000, "x.jpg");
    EXPECT_FALSE(check_request("/s", "/d", many));
    many.push_back("y.jpg");
    EXPECT_EQ(check_request("/s", "/d", many)->text,
              "ファイル数が多すぎます（現在: 10001件）。\n10,000件以下にしてください。");
}

// The first flag asks for the reduction, the second says whether its library is there.
TEST(CheckImaging, OnlyTheReductionNeedsTheFacility) {
    EXPECT_FALSE(check_imaging(false, false));
    EXPECT_FALSE(check_imaging(true, true));
    const std::optional<RunNotice> missing =
        check_imaging(true, false, {"libjpeg-turbo", "sudo apt install libjpeg62-turbo libpng16-16 libwebp7", {}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, RunNotice::Kind::error);
    EXPECT_EQ(missing->title, "ライブラリ未検出");
    EXPECT_EQ(missing->text,
              "画像縮小機能を使用するには libjpeg-turbo ライブラリが必要です。\n"
              "ターミナルで `sudo apt install libjpeg62-turbo libpng16-16 libwebp7` を実行してインストールしてください。");
    // Without a third argument, the notice falls back on a default library name and install
    // command.
    EXPECT_EQ(check_imaging(true, false)->text,
              "画像縮小機能を使用するには libjpeg-turbo ライブラリが必要です。\n"
              "ターミナルで `sudo apt install orvanta-imaging` を実行してインストールしてください。");
}

TEST(CheckRequest, BlankNamesTextCountsAsNoNames) {
    EXPECT_EQ(check_request("/s", "/d", parse_file_names("  \n\u3000\u3000\n"))->text,
              "コピーするファイル名が入力されていません。");
}

}  // namespace
}  // namespace orvanta
