#include <windows.h>

#include <algorithm>

#include "files/windows_support.h"

namespace orvanta {

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

void to_utf8(std::wstring_view wide, std::string& out) {
    out.clear();
    if (wide.empty()) return;
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(length));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length, nullptr,
                          nullptr);
}

std::string to_utf8(std::wstring_view wide) {
    std::string utf8;
    to_utf8(wide, utf8);
    return utf8;
}

namespace {

// The length of the path's root: "C:\" (3), "\\server\share\" (up to and
// with the separator after the share), or 0 for a path Windows reads from
// the current folder or drive.
std::size_t root_length(std::wstring_view path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
    if (!path.starts_with(L"\\\\") || path.starts_with(L"\\\\.\\")) return 0;
    const std::size_t server_end = path.find(L'\\', 2);
    if (server_end == std::wstring_view::npos) return 0;
    const std::size_t share_end = path.find(L'\\', server_end + 1);
    return share_end == std::wstring_view::npos ? path.size() : share_end + 1;
}

std::wstring full_path(const std::wstring& path) {
    std::wstring full(path.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length + 1);
    }
}

}  // namespace

std::wstring system_path(std::string_view path) {
    std::wstring wide = to_wide(path);
    if (wide.starts_with(L"\\\\?\\")) return wide;
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // Windows' normalising of a path would drop a name's trailing dots and
    // spaces, and take CON, AUX or COM1 for devices: names listed on a NAS
    // may be any of these. Only what is not yet a full path is made full
    // (the folder, never the name); the names go after the "\\?\" prefix
    // as they are, each separator once.
    std::size_t root = root_length(wide);
    if (root == 0) {
        const std::size_t last = wide.find_last_of(L'\\');
        const std::wstring folder = last == std::wstring::npos ? L"." : wide.substr(0, last + 1);
        wide = full_path(folder) + L"\\" + wide.substr(last == std::wstring::npos ? 0 : last + 1);
        if (wide.starts_with(L"\\\\.\\")) return wide;  // a device
        root = root_length(wide);
    }
    std::wstring joined = wide.substr(0, root);
    for (std::size_t at = root; at < wide.size();) {
        const std::size_t end = std::min(wide.find(L'\\', at), wide.size());
        if (end > at) {
            if (!joined.ends_with(L'\\')) joined += L'\\';
            joined.append(wide, at, end - at);
        }
        at = end + 1;
    }
    if (joined.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + joined.substr(2);
    return L"\\\\?\\" + joined;
}

}  // namespace orvanta
