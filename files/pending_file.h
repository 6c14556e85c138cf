#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/file_state.h"
#include "files/unique_handle.h"

namespace orvanta {

class PreparedFile;

// A file that appears under its final name only once it is complete. Where
// the file system allows, it is written as an unnamed file in the final
// folder (O_TMPFILE on Linux), which nothing can see and which vanishes with
// the process, however it ends; on Windows under a hidden temporary name,
// held open and marked for deletion until committed, so it vanishes with
// the process too; elsewhere under a hidden temporary name in the same
// folder. Either way it is renamed over the final path on commit, so a
// failure never leaves a partial file and never spoils the file that stood
// there before. Until finished, the file is removed when this object goes.
class PendingFile {
public:
    explicit PendingFile(std::string final_path);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    NativeHandle handle() const { return file_.get(); }

    void write_all(const void* data, std::size_t size);
    // Flushes what was written to the storage, through the handle it was
    // written with (no second open: each costs round trips on a share).
    void flush();

    // The complete file, with exactly the permission bits given, or with
    // those it was created with (0666 less the umask); on Windows read-only
    // when mode lacks the owner's write bit. It then waits to be committed.
    PreparedFile finish(std::optional<FileMode> mode);
    // Finishes and renames into place at once.
    void commit(FileMode mode);
    void commit();

    // Describes a failed write to this file.
    [[noreturn]] void throw_write_error(int error_number) const;

private:
    std::string final_path_;
    std::string temp_path_;  // empty for an unnamed file
    UniqueHandle file_;
    bool finished_ = false;
};

// A complete file waiting to be renamed into place: an unnamed file held
// open, a file under its temporary name held open (Windows), or a closed
// file under its temporary name. Removed when it goes uncommitted. The copy run prepares names ahead of their turn this way and
// commits them in order.
class PreparedFile {
public:
    PreparedFile(UniqueHandle open_file, std::string temp_path, std::string final_path,
                 bool read_only = false);
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
    ~PreparedFile();

    const std::string& final_path() const { return final_path_; }
    // Its temporary name; empty for an unnamed file.
    const std::string& temp_path() const { return temp_path_; }
    // The file held open, if it is.
    NativeHandle open_handle() const { return open_.get(); }
    // Puts the file at its final path, replacing what stood there.
    void commit();
    // Puts the file at path, in the folder of its final path, only where no
    // file stands at path: false, the file kept uncommitted, when one does.
    // Nothing another process puts at path meanwhile is ever replaced.
    bool commit_new(const std::string& path);
    // Has the file system store the file's bytes, for file systems whose
    // syncfs does not reach the storage.
    void flush() const;
    // Its size in bytes.
    std::uint64_t size() const;

    // Hands the file to another owner (across the image module's boundary):
    // the open file, if it is held open, and its temporary name, if it has
    // one (on Windows, both).
    struct Handle {
        NativeHandle file;
        std::string temp_path;
    };
    Handle release();

private:
    void discard();

    UniqueHandle open_;      // the unnamed file, or on Windows the file under its temporary name
    std::string temp_path_;  // empty once committed or released, and for an unnamed file
    std::string final_path_;
    bool read_only_ = false;  // on Windows, set once in place
};

}  // namespace orvanta
