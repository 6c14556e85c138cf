// Another program for the Windows tests, to kill or to hold a file:
//   windows_test_child run SRC DEST MARKER: copies the names a.txt, b.txt
//     and c.txt from SRC into DEST; at name 2, once the files of later
//     names wait in DEST under their temporary names, writes MARKER and
//     waits.
//   windows_test_child helper HELPER PHOTO DEST MARKER: reduces PHOTO in a
//     helper and writes MARKER once the helper is at it.
//   windows_test_child hold FILE MARKER [MILLISECONDS]: opens FILE for
//     itself alone (no sharing), writes MARKER and waits (for that long, as
//     an antivirus program scanning a new file does, then ends).
//   windows_test_child ask-session-end TITLE: asks the window of that title,
//     as Windows asks every program before a log-off, whether the session
//     may end (WM_QUERYENDSESSION), and prints "answer: N"; then tells it,
//     as Windows does when some program said no, that the session goes on
//     (WM_ENDSESSION, FALSE).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/imaging_helpers.h"
#include "files/folder_listing.h"
#include "files/windows_support.h"
#include "run/copy_run.h"
#include "run/source_index.h"

namespace {

using namespace orvanta;

void write_marker(const std::string& path) { std::ofstream(path) << "ready"; }

bool any_temporary(const std::string& folder) {
    bool found = false;
    FolderLister lister;
    lister.list(folder, true, [&](std::string_view name, EntryKind) { found = found || name.starts_with(".orvanta-"); });
    return found;
}

class StallingHooks : public RunHooks {
public:
    StallingHooks(std::string dest, std::string marker) : dest_(std::move(dest)), marker_(std::move(marker)) {}
    void progress_step(int idx, const std::string&) override {
        if (idx != 2) return;
        while (!any_temporary(dest_)) ::Sleep(10);
        write_marker(marker_);
        ::Sleep(INFINITE);
    }
    bool cancel_requested() const override { return false; }

private:
    std::string dest_;
    std::string marker_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 5) {
        StallingHooks hooks(argv[3], argv[4]);
        handle_names({"a.txt", "b.txt", "c.txt"}, scan_source_directory(argv[2]), argv[3], {}, nullptr, hooks, 2);
        return 0;
    }
    if (mode == "helper" && argc == 6) {
        ImagingHelpers helpers(argv[2]);
        std::thread marker([&] {
            ::Sleep(500);
            write_marker(argv[5]);
        });
        try {
            helpers.reduce({argv[3], argv[4]}, {true, ResizeMode::percent, "50"}, 1);
        } catch (...) {
        }
        marker.join();
        ::Sleep(INFINITE);
    }
    if (mode == "hold" && (argc == 4 || argc == 5)) {
        const HANDLE held = ::CreateFileW(system_path(argv[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                          nullptr);
        if (held == INVALID_HANDLE_VALUE) return 1;
        write_marker(argv[3]);
        ::Sleep(argc == 5 ? static_cast<DWORD>(std::stoul(argv[4])) : INFINITE);
        return 0;
    }
    if (mode == "ask-session-end" && argc == 3) {
        // The title as given, whatever the system's code page.
        int count = 0;
        wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        if (wide == nullptr || count != 3) return 2;
        const HWND window = ::FindWindowW(nullptr, wide[2]);
        ::LocalFree(wide);
        if (window == nullptr) return 3;
        DWORD_PTR answer = 0;
        if (!::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10'000,
                                   &answer)) {
            return 4;
        }
        std::printf("answer: %llu\n", static_cast<unsigned long long>(answer));
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10'000, &ignored);
        return 0;
    }
    return 2;
}
