/*
 * Gives tests a scratch folder on disk and helpers to fill, read and list it, with Windows and
 * POSIX variants chosen at compile time. A TempDir makes its folder when constructed and clears
 * the tree when destroyed; its operator/ builds the paths that the free functions take. Those
 * functions throw when a file or folder cannot be opened, while the cleanup ignores errors. On
 * POSIX it also runs a function in a forked child and reads how much this process has written.
 */
#include "tests/support/temp_tree.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include "files/windows_support.h"
#endif
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvanta::testing {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text here, on Windows too.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

#ifdef _WIN32
std::string utf8_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#endif

}  // namespace

#ifdef _WIN32
TempDir::TempDir() {
    // Shared by every TempDir of the process: with process id 812 the names end in 812-0, 812-1
    // and so on.
    static unsigned counter = 0;
    for (;;) {
        const fs::path candidate = fs::temp_directory_path() / ("orvanta-test-" + std::to_string(::_getpid()) + "-" +
                                                                std::to_string(counter++));
        // False means the folder already exists, perhaps left by an earlier process with the same
        // id, so the next number is tried. Other failures throw, which ends the loop.
        if (fs::create_directory(candidate)) {
            path_ = utf8_text(candidate);
            return;
        }
    }
}

namespace {

// Removes a tree of any depth (the long-path prefix), read-only files too.
void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // A folder that is a reparse point (a link or junction) is not entered, so what it
            // points to keeps its contents.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                remove_tree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempDir::~TempDir() { remove_tree(system_path(path_)); }
#else
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvanta-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Readable and searchable by the unprivileged child of run_unprivileged.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

// The chmod has to come first: rm cannot empty a folder that lacks write and search rights.
TempDir::~TempDir() {
    // coreutils copes with folders a test made unreadable and with trees
    // deeper than one path may be long.
    const std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    static_cast<void>(std::system(command.c_str()));
}
#endif

std::string TempDir::operator/(std::string_view relative) const {
    std::string path = path_ + "/" + std::string(relative);
#ifdef _WIN32
    // Turns the slashes of the whole path, so "a/b.txt" becomes "a\b.txt" under the folder.
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

void make_dirs(const std::string& path) { fs::create_directories(utf8_path(path)); }

void write_file(const std::string& path, std::string_view bytes) {
    fs::create_directories(utf8_path(path).parent_path());
    // Binary mode keeps line ends exactly as given on Windows too; an existing file is replaced.
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // For an empty file this sets the fail bit on bytes, but str() still returns an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

#ifdef _WIN32
std::vector<std::string> listing_order(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(utf8_path(folder))) {
        names.push_back(utf8_text(entry.path().filename()));
    }
    return names;
}
#else
std::vector<std::string> listing_order(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw std::runtime_error("cannot list " + folder);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // readdir reports these two names itself, unlike the directory_iterator of the Windows
        // variant.
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}
#endif

std::vector<std::string> sorted_entries(const std::string& folder) {
    std::vector<std::string> names = listing_order(folder);
    // Compares bytes, not letters: "B.txt" comes before "a.txt".
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32
namespace {

// Only the low eight bits of body's result reach the parent, so 256 reads as 0. The results 125
// and 126 are also used here for failures, so body should avoid them.
int run_forked(int (*body)(void*), void* context, bool drop_root) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since a process that has given up root may no longer change it.
        // When the tests do not run as root, nothing is dropped.
        if (drop_root && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
        ::_exit(body(context));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and is reported as 126.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

}  // namespace

int run_unprivileged(int (*body)(void*), void* context) { return run_forked(body, context, true); }

int run_in_child(int (*body)(void*), void* context) { return run_forked(body, context, false); }

// The count runs from the start of the process, so the cost of one step is the difference between
// two readings. It is 0 when the file cannot be read.
std::uint64_t bytes_written_by_this_process() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}
#endif

}  // namespace orvanta::testing
