#include <windows.h>

#include "files/system_calls.h"
#include "files/unique_handle.h"
#include "files/windows_support.h"
#include "files/requests_under_way.h"

namespace orvanta {

std::string host_name() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &size)) return {};
    return to_utf8(std::wstring_view(name, size));
}

std::uint64_t current_process_id() noexcept { return ::GetCurrentProcessId(); }

// The machine's identity, which setup gives every installation, and the
// minute it booted: two machines cloned from one image and started
// together still differ in one of them.
std::string process_space() {
    std::string space;
    wchar_t guid[64] = {};
    DWORD size = sizeof guid;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) == ERROR_SUCCESS) {
        space = to_utf8(guid);
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t now_100ns = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const std::uint64_t booted_100ns = now_100ns - ::GetTickCount64() * 10'000;
    return space + "@" + std::to_string(booted_100ns / (60ull * 10'000'000));
}

// Only "no such process" counts as gone.
bool process_gone(std::uint64_t process_id) noexcept {
    const UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id)));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

std::uint64_t physical_memory() noexcept {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool remove_file(const std::string& path) noexcept {
    const AwaitingAnswer awaiting;
    try {
        return ::DeleteFileW(system_path(path).c_str());
    } catch (...) {
        return false;
    }
}

}  // namespace orvanta
