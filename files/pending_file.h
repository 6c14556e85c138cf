#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "files/unique_fd.h"

namespace orvanta {

// A file that appears under its final name only once it is complete. It is
// written under a hidden temporary name in the same folder and renamed over
// the final path on commit, so a failure never leaves a partial file and
// never spoils the file that stood there before. Until committed, the
// temporary file is removed when this object goes.
class PendingFile {
public:
    explicit PendingFile(std::string final_path);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    int fd() const { return fd_.get(); }

    void write_all(const void* data, std::size_t size);

    // Sets exactly these permission bits, then closes and renames into place.
    void commit(mode_t mode);
    // Keeps the bits the file was created with (0666 less the umask).
    void commit();

    // Describes a failed write to this file.
    [[noreturn]] void throw_write_error(int error_number) const;

private:
    void close_and_rename();

    std::string final_path_;
    std::string temp_path_;
    UniqueFd fd_;
    bool committed_ = false;
};

}  // namespace orvanta
