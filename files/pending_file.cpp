#include "files/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "files/file_error.h"
#include "files/messages.h"
#include "files/paths.h"

namespace orvanta {

namespace {

std::atomic<unsigned> temp_counter{0};

// The bits a new file gets: 0666 less the process's umask, read once.
mode_t creation_mode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

}  // namespace

PendingFile::PendingFile(std::string final_path) : final_path_(std::move(final_path)) {
    static const std::string pid = std::to_string(::getpid());
    const std::string folder = parent_folder(final_path_);
    // O_EXCL with a fresh name each try: never opens someone else's file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path_ = join_path(folder, ".orvanta-" + pid + "-" +
                                           std::to_string(temp_counter++) + ".tmp");
        const int fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            fd_ = UniqueFd(fd);
            return;
        }
        if (errno != EEXIST) break;
    }
    throw FileError(messages::kCannotCreateTarget, final_path_, errno);
}

PendingFile::~PendingFile() {
    if (!committed_) {
        fd_.reset();
        ::unlink(temp_path_.c_str());
    }
}

void PendingFile::write_all(const void* data, std::size_t size) {
    if (const int error = write_fully(fd_.get(), data, size)) throw_write_error(error);
}

void PendingFile::throw_write_error(int error_number) const {
    throw FileError(messages::kCannotWriteTarget, final_path_, error_number);
}

void PendingFile::commit(mode_t mode) {
    if (mode != creation_mode() && ::fchmod(fd_.get(), mode) != 0) {
        throw FileError(messages::kCannotSetPermissions, final_path_, errno);
    }
    close_and_rename();
}

void PendingFile::commit() { close_and_rename(); }

void PendingFile::close_and_rename() {
    // Some file systems report a failed write only when the file is closed.
    if (fd_.close_checked() != 0) throw_write_error(errno);
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        throw FileError(messages::kCannotReplaceTarget, final_path_, errno);
    }
    committed_ = true;
}

}  // namespace orvanta
