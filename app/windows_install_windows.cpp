#include <windows.h>
#include <msi.h>

#include <string>

#include "app/windows_install.h"

namespace orvanta {

namespace {

std::wstring running_program() {
    std::wstring running(32768, L'\0');
    running.resize(::GetModuleFileNameW(nullptr, running.data(), static_cast<DWORD>(running.size())));
    return running;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool installed_from_msi(const std::wstring& running) {
    wchar_t product[39] = L"";
    if (::MsiGetProductCodeW(L"" ORVANTA_MSI_PROGRAM_COMPONENT, product) != ERROR_SUCCESS) return false;
    std::wstring installed(MAX_PATH, L'\0');
    DWORD length = static_cast<DWORD>(installed.size());
    if (::MsiGetComponentPathW(product, L"" ORVANTA_MSI_PROGRAM_COMPONENT, installed.data(), &length) !=
        INSTALLSTATE_LOCAL) {
        return false;
    }
    installed.resize(length);
    return same_path(installed, running);
}

// Whether the installer's uninstall entry under root names the folder.
bool installer_entry_names(HKEY root, const std::wstring& folder) {
    std::wstring location(32768, L'\0');
    DWORD size = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    if (::RegGetValueW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvanta", L"InstallLocation",
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, location.data(), &size) != ERROR_SUCCESS) {
        return false;
    }
    location.resize(size / sizeof(wchar_t));
    while (!location.empty() && (location.back() == L'\0' || location.back() == L'\\')) location.pop_back();
    return same_path(location, folder);
}

}  // namespace

WindowsInstall this_install() {
    const std::wstring running = running_program();
    if (installed_from_msi(running)) return WindowsInstall::msi;
    const std::wstring folder = running.substr(0, running.find_last_of(L'\\'));
    if (installer_entry_names(HKEY_LOCAL_MACHINE, folder)) return WindowsInstall::all_users;
    if (installer_entry_names(HKEY_CURRENT_USER, folder)) return WindowsInstall::this_user;
    return WindowsInstall::portable;
}

}  // namespace orvanta
