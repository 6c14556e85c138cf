#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::testing {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return path_; }
    // A path inside it, written with the system's separator.
    std::string operator/(std::string_view relative) const;

private:
    std::string path_;
};

// Writes a file (creating its folders) with the given bytes.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
void make_dirs(const std::string& path);

// A folder's entries (without . and ..) in the order the file system lists
// them, and sorted.
std::vector<std::string> listing_order(const std::string& folder);
std::vector<std::string> sorted_entries(const std::string& folder);

#ifndef _WIN32
// Runs body in a child process that has given up root's right to read and
// write everything, so permission checks hold even when the tests run as
// root. Returns the child's exit status (body's result).
int run_unprivileged(int (*body)(void*), void* context);
// The same in a child that keeps its rights, for limits set on it alone.
int run_in_child(int (*body)(void*), void* context);

// What this process has written with write-like calls, in bytes.
std::uint64_t bytes_written_by_this_process();
#endif

}  // namespace orvanta::testing
