#include "files/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/file_error.h"
#include "files/interrupted.h"
#include "files/paths.h"
#include "files/posix_support.h"
#include "files/refused_names.h"
#include "files/requests_under_way.h"
#include "files/system_errors.h"
#include "files/temporary_names.h"

namespace orvanta {

namespace {

// The bits a new file gets: 0666 less the process's umask.
const FileMode kCreationMode = 0666 & ~current_umask();

// An unnamed file is given its name through /proc; without /proc, files
// are named from the start.
const bool kUnnamedFiles = ::access("/proc/self/fd", X_OK) == 0;

bool open_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Errors of renameat2's flags or of link that say the file system has no
// such operation.
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM || error == EXDEV ||
           error == EMLINK;
}

// Errors of chmod on a file this process just created that say the file
// system cannot hold the bits (FAT through FUSE, say), not that anything
// is wrong with the file: it keeps the bits the file system gives.
bool bits_not_held(int error) { return error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

// Flushes what was written through fd to the storage; the system's error,
// or 0. A file system that cannot flush (EINVAL, ENOSYS) is no failure.
int flush_to_storage(int fd) {
    if (retry_interrupted([fd] { return ::fsync(fd); }) == 0 || errno == EINVAL || errno == ENOSYS) return 0;
    return errno;
}

// The failure of putting a complete file at final_path. When the file
// system refused the name itself (FAT, exFAT and NTFS under Windows' rules
// refuse some characters), the description says what in the name.
FileError replace_failure(const std::string& final_path, const std::string& temp_path, int error) {
    const bool refusal = error == EINVAL || error == EPERM || error == EILSEQ ||
                         // the file to rename is there: the missing one is the name
                         (error == ENOENT && ::access(temp_path.c_str(), F_OK) == 0);
    if (refusal) {
        if (const auto part = windows_refused_part(base_name(final_path))) {
            return FileError(FileOperation::name_refused, final_path, error,
                             {static_cast<std::uint64_t>(part->kind), static_cast<unsigned char>(part->character)});
        }
    }
    if (error_kind(error) == ErrorKind::locked) return FileError(FileOperation::target_in_use, final_path, error);
    return FileError(FileOperation::replace_target, final_path, error);
}

}  // namespace

PendingFile::PendingFile(std::string final_path) : final_path_(std::move(final_path)) {
    const AwaitingAnswer awaiting;
    const std::string folder = parent_folder(final_path_);
    if (kUnnamedFiles) {
        file_ = UniqueHandle(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file_) return;
        if (!open_unsupported(errno)) throw FileError(FileOperation::create_target, final_path_, errno);
    }
    // O_EXCL: never someone else's file.
    file_ = create_under_temporary_name(folder, temp_path_, [](const std::string& path) {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    });
    if (!file_) throw FileError(FileOperation::create_target, final_path_, errno);
}

PendingFile::~PendingFile() {
    if (!finished_) {
        file_.reset();
        if (!temp_path_.empty()) remove_temporary(temp_path_);
    }
}

void PendingFile::flush() {
    const AwaitingAnswer awaiting;
    if (const int error = flush_to_storage(file_.get())) throw_write_error(error);
}

PreparedFile PendingFile::finish(std::optional<FileMode> mode) {
    const AwaitingAnswer awaiting;
    if (mode && *mode != kCreationMode && ::fchmod(file_.get(), *mode) != 0 && !bits_not_held(errno)) {
        throw FileError(FileOperation::set_permissions, final_path_, errno);
    }
    finished_ = true;
    // Its bytes start out to the disk (a stick, say) now, while the run goes
    // on, so that the run's last flush waits for the last files alone. Only
    // a start: what it fails to write, that flush writes.
    ::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (temp_path_.empty()) return PreparedFile(std::move(file_), {}, final_path_);
    // Some file systems report a failed write only when the file is closed.
    if (const int error = file_.close_checked()) {
        finished_ = false;
        throw_write_error(error);
    }
    return PreparedFile(UniqueHandle(), temp_path_, final_path_);
}

void PreparedFile::discard() {
    const AwaitingAnswer awaiting;
    open_.reset();
    if (!temp_path_.empty()) remove_temporary(std::exchange(temp_path_, {}));
}

bool PreparedFile::commit_new(const std::string& path) {
    const AwaitingAnswer awaiting;
    if (open_) {
        // A link never replaces: the unnamed file takes the name directly.
        const std::string proc_path = "/proc/self/fd/" + std::to_string(open_.get());
        if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (is_name_taken(errno)) return false;
            throw FileError(FileOperation::replace_target, path, errno);
        }
        if (const int error = open_.close_checked()) {
            ::unlink(path.c_str());
            throw FileError(FileOperation::write_target, path, error);
        }
        return true;
    }
    if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        temp_path_.clear();
        return true;
    }
    if (is_name_taken(errno)) return false;
    if (!unsupported(errno)) throw FileError(FileOperation::replace_target, path, errno);
    if (::link(temp_path_.c_str(), path.c_str()) == 0) {
        discard();
        return true;
    }
    if (is_name_taken(errno)) return false;
    if (!unsupported(errno)) throw FileError(FileOperation::replace_target, path, errno);
    // Neither (SMB shares through FUSE): the name is taken first, by an
    // empty file created only where none stands, and the whole file is
    // then renamed over it.
    UniqueHandle placeholder(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!placeholder) {
        if (is_name_taken(errno)) return false;
        throw FileError(FileOperation::replace_target, path, errno);
    }
    // Closed first: a share refuses to replace a file held open.
    placeholder.reset();
    if (::rename(temp_path_.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw FileError(FileOperation::replace_target, path, error);
    }
    temp_path_.clear();
    return true;
}

void PreparedFile::commit() {
    const AwaitingAnswer awaiting;
    if (open_) {
        const std::string proc_path = "/proc/self/fd/" + std::to_string(open_.get());
        // Where the name is free, the unnamed file takes it at once.
        if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, final_path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (const int error = open_.close_checked()) {
                ::unlink(final_path_.c_str());
                throw FileError(FileOperation::write_target, final_path_, error);
            }
            return;
        }
        // Otherwise (a file stands there) a name for it first, since a link
        // cannot replace a file, then the rename that can.
        const std::string folder = parent_folder(final_path_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = next_temporary_path(folder);
            if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_path_ = std::move(name);
                break;
            }
            if (errno != EEXIST) break;
        }
        if (temp_path_.empty()) {
            const int error = errno;
            discard();
            throw FileError(FileOperation::replace_target, final_path_, error);
        }
        // Some file systems report a failed write only when the file is closed.
        if (const int error = open_.close_checked()) {
            discard();
            throw FileError(FileOperation::write_target, final_path_, error);
        }
    }
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        const FileError failure = replace_failure(final_path_, temp_path_, errno);
        discard();
        throw failure;
    }
    temp_path_.clear();
}

std::uint64_t PreparedFile::size() const {
    const AwaitingAnswer awaiting;
    struct stat status {};
    const int result = open_ ? ::fstat(open_.get(), &status) : ::stat(temp_path_.c_str(), &status);
    if (result != 0) throw FileError(FileOperation::write_target, final_path_, errno);
    return static_cast<std::uint64_t>(status.st_size);
}

void PreparedFile::flush() const {
    const AwaitingAnswer awaiting;
    NativeHandle fd = open_.get();
    UniqueHandle reopened;
    if (fd < 0) {
        reopened = UniqueHandle(::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!reopened) throw FileError(FileOperation::write_target, final_path_, errno);
        fd = reopened.get();
    }
    if (const int error = flush_to_storage(fd)) throw FileError(FileOperation::write_target, final_path_, error);
}

}  // namespace orvanta
