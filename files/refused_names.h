#pragma once

#include <optional>
#include <string_view>

namespace orvanta {

// What in a file name the file systems made for Windows refuse (FAT, exFAT,
// NTFS under Windows' rules, SMB shares): one of : ? * < > | \ ", a control
// character, a trailing dot or space, or a device's name that Windows keeps
// for itself (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, and COM¹ to
// LPT³, in any case, alone or before an extension: NUL.txt is NUL). A file
// of such a name, made all the same through the "\\?\" prefix, is one that
// Explorer, Excel and backup programs can neither open nor delete. Other
// file systems take all of these, so on them this only explains a refusal
// after it happened.
struct RefusedPart {
    enum class Kind { character, control, trailing_dot, trailing_space, device_name };
    Kind kind;
    char character = 0;  // for Kind::character
};

std::optional<RefusedPart> windows_refused_part(std::string_view name);

// What an SMB share refuses of these: the characters and control
// characters, not a trailing dot or space (Samba takes those).
std::optional<RefusedPart> share_refused_part(std::string_view name);

}  // namespace orvanta
