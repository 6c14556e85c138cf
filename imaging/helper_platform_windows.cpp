#include <windows.h>

#include <charconv>
#include <cstring>

#include "files/paths.h"
#include "files/system_errors.h"
#include "files/windows_support.h"
#include "imaging/helper_platform.h"

namespace orvanta::helper_platform {

namespace {

std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::optional<std::intptr_t> number_after(int argc, char** argv, const char* flag) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], flag) != 0) continue;
        std::intptr_t value = 0;
        const char* text = argv[i + 1];
        const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
        if (error == std::errc() && *end == '\0') return value;
    }
    return std::nullopt;
}

}  // namespace

// The memory limit is the job object's, which the program puts the helper
// in. A crash ends the helper at once, with no dialog to wait for a user.
void prepare_process() { ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX); }

// The helper holds no handle to the program: the program takes what the
// helper hands it out of the helper's process.
std::optional<ChannelEnd> program_channel(int argc, char** argv) {
    const auto channel = number_after(argc, argv, "--channel");
    if (!channel) return std::nullopt;
    return ChannelEnd{handle_from_number(*channel)};
}

// Only from the helper's own folder (the module and the codec libraries
// beside it) and the system's: never from the current folder or PATH.
LoadedModule load_module() {
    const std::wstring module = own_folder() + L"\\" + to_wide(kImagingModuleFile);
    LoadedModule loaded;
    const HMODULE library =
        ::LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        loaded.failure = to_utf8(module) + ": " + describe_system_error(static_cast<int>(::GetLastError()));
        return loaded;
    }
    loaded.failure = to_utf8(module);
    loaded.version = reinterpret_cast<ImagingVersionEntry>(
        reinterpret_cast<void*>(::GetProcAddress(library, kImagingVersionSymbol)));
    loaded.reduce = reinterpret_cast<ImagingReduceEntry>(
        reinterpret_cast<void*>(::GetProcAddress(library, kImagingReduceSymbol)));
    return loaded;
}

// The program started the helper with its locked-down token, its job and
// its mitigation policies (app/helper_process_windows.cpp), its first
// thread impersonating a token that can read the module and its DLLs.
// That one is dropped here, for good: the locked-down token cannot get it
// back.
void lock_down() { ::RevertToSelf(); }

}  // namespace orvanta::helper_platform
