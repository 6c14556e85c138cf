#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/unique_fd.h"

namespace orvanta {

class PreparedFile;

// A file that appears under its final name only once it is complete. Where
// the file system allows, it is written as an unnamed file in the final
// folder (O_TMPFILE), which nothing can see and which vanishes with the
// process, however it ends; elsewhere under a hidden temporary name in the
// same folder. Either way it is renamed over the final path on commit, so
// a failure never leaves a partial file and never spoils the file that
// stood there before. Until finished, the file is removed when this object
// goes.
class PendingFile {
public:
    explicit PendingFile(std::string final_path);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    int fd() const { return fd_.get(); }

    void write_all(const void* data, std::size_t size);

    // The complete file, with exactly the permission bits given, or with
    // those it was created with (0666 less the umask); it then waits to be
    // committed.
    PreparedFile finish(std::optional<mode_t> mode);
    // Finishes and renames into place at once.
    void commit(mode_t mode);
    void commit();

    // Describes a failed write to this file.
    [[noreturn]] void throw_write_error(int error_number) const;

private:
    std::string final_path_;
    std::string temp_path_;  // empty for an unnamed file
    UniqueFd fd_;
    bool finished_ = false;
};

// A complete file waiting to be renamed into place: an unnamed file held
// open, or a closed file under its temporary name. Removed when it goes
// uncommitted. The copy run prepares names ahead of their turn this way and
// commits them in order.
class PreparedFile {
public:
    PreparedFile(UniqueFd unnamed, std::string temp_path, std::string final_path);
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
    ~PreparedFile();

    const std::string& final_path() const { return final_path_; }
    // Puts the file at its final path, replacing what stood there.
    void commit();
    // Has the file system store the file's bytes, for file systems whose
    // syncfs does not reach the storage.
    void flush() const;
    // Its size in bytes.
    std::uint64_t size() const;

    // Hands the file to another owner (across the image module's boundary):
    // the unnamed file's descriptor, or -1 and the temporary name.
    struct Handle {
        int fd;
        std::string temp_path;
    };
    Handle release();

private:
    void discard();

    UniqueFd unnamed_;
    std::string temp_path_;  // empty once committed or released, and for an unnamed file
    std::string final_path_;
};

}  // namespace orvanta
