#include <windows.h>

#include "files/file_system_facts.h"
#include "files/requests_under_way.h"
#include "files/windows_support.h"

namespace orvanta {

namespace {

// The root of the volume the folder lies on ("C:\", "\\server\share\"), as
// GetDriveTypeW takes it: without the long-path prefix.
std::wstring volume_root(const std::string& folder) {
    const std::wstring path = system_path(folder);
    std::wstring root(path.size() + 2, L'\0');
    if (!::GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
    root.resize(std::wcslen(root.c_str()));
    if (root.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + root.substr(8);
    if (root.starts_with(L"\\\\?\\")) return root.substr(4);
    return root;
}

}  // namespace

bool on_remote_file_system(const std::string& folder) {
    const AwaitingAnswer awaiting;
    const std::wstring root = volume_root(folder);
    return !root.empty() && ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

ErrorKind FileSystemFacts::kind_of(int code) const {
    const ErrorKind kind = error_kind(code);
    // A disk of this machine that has gone is no network's failure.
    if (kind == ErrorKind::network && !network) return ErrorKind::other;
    return kind;
}

FileSystemFacts examine_file_system(const std::string& folder) {
    const AwaitingAnswer awaiting;
    FileSystemFacts facts;
    facts.flush_each_file = true;
    const std::wstring root = volume_root(folder);
    if (root.empty()) return facts;
    facts.remote = ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
    facts.network = facts.remote;
    wchar_t type[MAX_PATH + 1] = L"";
    if (::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, type, MAX_PATH + 1)) {
        facts.max_file_size = file_size_limit(to_utf8(type));
    }
    return facts;
}

}  // namespace orvanta
