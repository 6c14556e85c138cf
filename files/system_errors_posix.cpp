#include <cerrno>
#include <system_error>

#include "files/system_errors.h"

namespace orvanta {

int last_system_error() noexcept { return errno; }

void set_last_system_error(int code) noexcept { errno = code; }

std::string describe_system_error(int code) { return std::generic_category().message(code); }

int cancelled_error() noexcept { return ECANCELED; }

ErrorKind error_kind(int code) noexcept {
    switch (code) {
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::no_room;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::not_allowed;
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::not_found;
        case EBUSY:
        case ETXTBSY:
            return ErrorKind::locked;
        case EILSEQ:
        case ENAMETOOLONG:
            return ErrorKind::name_refused;
        // EIO is one only where the file system is remote (FileSystemFacts).
        case ENOTCONN:
        case ETIMEDOUT:
        case ECONNRESET:
        case ECONNABORTED:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case ESTALE:
            return ErrorKind::network;
        default:
            return ErrorKind::other;
    }
}

bool folder_protection_may_block(int) noexcept { return false; }

bool is_name_taken(int code) noexcept { return code == EEXIST; }

int name_taken_error() noexcept { return EEXIST; }

}  // namespace orvanta
