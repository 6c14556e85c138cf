#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/unique_fd.h"

namespace orvanta {

// A found file opened for reading, links followed. Only regular files are
// accepted: a named pipe, socket or device would block the run or never end.
class SourceFile {
public:
    explicit SourceFile(const std::string& path);

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    const struct stat& status() const { return status_; }

    // Up to size bytes from offset; fewer at the file's end.
    std::vector<std::uint8_t> read_at(std::uint64_t offset, std::uint64_t size) const;

    // Fails when target is this very file (under any name), which would
    // destroy the source while it is being read.
    void refuse_same_file(const std::string& target) const;

private:
    std::string path_;
    UniqueFd fd_;
    struct stat status_ {};
};

}  // namespace orvanta
