#pragma once

#include <optional>
#include <string_view>

namespace orvanta {

// What in a file name the file systems made for Windows refuse (FAT, exFAT,
// NTFS under Windows' rules, SMB shares): one of : ? * < > | \ ", a control
// character, or a trailing dot or space. Other file systems take all of
// these, so this only explains a refusal after it happened.
struct RefusedPart {
    enum class Kind { character, control, trailing_dot, trailing_space };
    Kind kind;
    char character = 0;  // for Kind::character
};

std::optional<RefusedPart> windows_refused_part(std::string_view name);

// What an SMB share refuses of these: the characters and control
// characters, not a trailing dot or space (Samba takes those).
std::optional<RefusedPart> share_refused_part(std::string_view name);

}  // namespace orvanta
