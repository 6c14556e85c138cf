#pragma once

#include <string_view>

// What the file layer says when one file's work fails: the first part of a
// FileError's description, before the path and the system's reason.
namespace orvanta::messages {

inline constexpr std::string_view kCannotOpenSource = "コピー元を開けません";
inline constexpr std::string_view kCannotReadSource = "コピー元の読み込みに失敗しました";
inline constexpr std::string_view kSourceNotRegular =
    "コピー元が通常のファイルではありません（名前付きパイプ・ソケット・デバイス・フォルダーなど）";
inline constexpr std::string_view kSameFile = "コピー元とコピー先が同じファイルです";
inline constexpr std::string_view kCannotCreateTarget = "コピー先にファイルを作成できません";
inline constexpr std::string_view kCannotWriteTarget = "コピー先への書き込みに失敗しました";
inline constexpr std::string_view kCannotSetPermissions = "コピー先の権限を設定できません";
inline constexpr std::string_view kCannotReplaceTarget = "コピー先のファイルを置き換えられません";

}  // namespace orvanta::messages
