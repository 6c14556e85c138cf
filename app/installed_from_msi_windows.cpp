#include <windows.h>
#include <msi.h>

#include <string>

#include "app/installed_from_msi.h"

namespace orvanta {

bool installed_from_msi() {
    wchar_t product[39] = L"";
    if (::MsiGetProductCodeW(L"" ORVANTA_MSI_PROGRAM_COMPONENT, product) != ERROR_SUCCESS) return false;
    std::wstring installed(MAX_PATH, L'\0');
    DWORD length = static_cast<DWORD>(installed.size());
    if (::MsiGetComponentPathW(product, L"" ORVANTA_MSI_PROGRAM_COMPONENT, installed.data(), &length) !=
        INSTALLSTATE_LOCAL) {
        return false;
    }
    installed.resize(length);
    std::wstring running(MAX_PATH, L'\0');
    running.resize(::GetModuleFileNameW(nullptr, running.data(), static_cast<DWORD>(running.size())));
    return ::CompareStringOrdinal(installed.c_str(), -1, running.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace orvanta
