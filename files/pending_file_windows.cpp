#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "files/file_error.h"
#include "files/paths.h"
#include "files/pending_file.h"
#include "files/refused_names.h"
#include "files/system_errors.h"
#include "files/temporary_names.h"
#include "files/windows_support.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

// While marked, the system removes the file when its last handle closes,
// however the process ends.
bool mark_for_deletion(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

bool set_attributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// FILE_RENAME_INFO as FileRenameInfoEx reads it: flags in place of the flag.
struct RenameInfoEx {
    DWORD flags;
    HANDLE root_directory;
    DWORD file_name_length;
    WCHAR file_name[1];
};
constexpr DWORD kReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kPosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kFileSystemLimitation = 665;  // ERROR_FILE_SYSTEM_LIMITATION, not in MinGW's headers

// A copy put in place is marked for backup, as every file Windows writes
// is: backups that go by the archive attribute take it.
constexpr DWORD kFileAttributes = FILE_ATTRIBUTE_ARCHIVE;

// Renames the open file to target, over a file standing there when
// replacing: in one step where the system can (Windows 10 1709 on, NTFS),
// replacing a file that others hold open; elsewhere by MoveFileExW. A file
// system without that rename (FAT32, exFAT, and SMB, ReFS and a cloud
// folder's filter where they lack it, and Windows before 1709) answers
// "invalid parameter", "not supported", "invalid function", "not
// implemented" or "file system limitation"; any other failure is the
// rename's own and fails it.
bool rename_to(HANDLE file, const std::wstring& source, const std::wstring& target, bool replacing) {
    const std::size_t bytes = sizeof(RenameInfoEx) + target.size() * sizeof(WCHAR);
    std::vector<char> buffer(bytes, 0);
    auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
    info->flags = kPosixSemantics | (replacing ? kReplaceIfExists : 0);
    info->file_name_length = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::copy(target.begin(), target.end(), info->file_name);
    if (::SetFileInformationByHandle(file, kFileRenameInfoEx, info, static_cast<DWORD>(bytes))) return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED && error != kFileSystemLimitation) {
        ::SetLastError(error);
        return false;
    }
    return ::MoveFileExW(source.c_str(), target.c_str(),
                         MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0));
}

bool rename_over(HANDLE file, const std::wstring& source, const std::wstring& target) {
    return rename_to(file, source, target, true);
}

// Whether another program holds the file open without letting others
// delete or rename it: Windows then answers a rename over it with "access
// denied", which says nothing of why.
bool held_open(const std::wstring& target) {
    const UniqueHandle probe(::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The rename over target, its "access denied" told as the hold it is where
// another program holds the file: a hold is waited for, a refusal is not.
bool rename_over_unless_held(HANDLE file, const std::wstring& source, const std::wstring& target) {
    if (rename_over(file, source, target)) return true;
    const DWORD error = ::GetLastError();
    ::SetLastError(error == ERROR_ACCESS_DENIED && held_open(target) ? ERROR_SHARING_VIOLATION : error);
    return false;
}

// A read-only file in the way is replaced, as on Linux: its attribute is
// lifted for the rename and given back should the rename still fail. A
// file another program holds for a moment (an antivirus program scanning
// it, OneDrive syncing it) is waited for, a while.
bool replace(HANDLE file, const std::wstring& source, const std::wstring& target) {
    if (rename_over(file, source, target)) return true;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::SetLastError(error);
        return retry_while_held([&] { return rename_over_unless_held(file, source, target); });
    }
    if (!::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        ::SetLastError(error);
        return false;
    }
    if (retry_while_held([&] { return rename_over_unless_held(file, source, target); })) return true;
    const DWORD second = ::GetLastError();
    ::SetFileAttributesW(target.c_str(), attributes);
    ::SetLastError(second);
    return false;
}

// The failure of putting the file over target, saying so when another
// program holds the file there.
FileError replace_failure(const std::string& final_path, const std::wstring& target, int error) {
    const ErrorKind kind = error_kind(error);
    if (kind == ErrorKind::locked) return FileError(FileOperation::target_in_use, final_path, error);
    if (kind == ErrorKind::not_allowed && held_open(target)) {
        return FileError(FileOperation::target_in_use, final_path, ERROR_SHARING_VIOLATION);
    }
    return FileError(FileOperation::replace_target, final_path, error);
}

}  // namespace

PendingFile::PendingFile(std::string final_path) : final_path_(std::move(final_path)) {
    const AwaitingAnswer awaiting;
    // Windows reads a ':' in a name as a stream of another file, and refuses
    // the other characters only at the rename: the name is checked first.
    if (const auto part = windows_refused_part(base_name(final_path_))) {
        throw FileError(FileOperation::name_refused, final_path_, ERROR_INVALID_NAME,
                        {static_cast<std::uint64_t>(part->kind), static_cast<unsigned char>(part->character)});
    }
    // CREATE_NEW: never someone else's file. Others may read it or rename
    // over it, never write.
    file_ = create_under_temporary_name(parent_folder(final_path_), temp_path_, [](const std::string& path) {
        return ::CreateFileW(system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    });
    if (!file_) throw FileError(FileOperation::create_target, final_path_, static_cast<int>(::GetLastError()));
    if (!mark_for_deletion(file_.get(), true)) {
        const int error = static_cast<int>(::GetLastError());
        file_.reset();
        ::DeleteFileW(system_path(temp_path_).c_str());
        throw FileError(FileOperation::create_target, final_path_, error);
    }
}

PendingFile::~PendingFile() {
    // Marked for deletion: closing removes it.
    if (!finished_) file_.reset();
}

void PendingFile::flush() {
    const AwaitingAnswer awaiting;
    if (!::FlushFileBuffers(file_.get())) throw_write_error(static_cast<int>(::GetLastError()));
}

PreparedFile PendingFile::finish(std::optional<FileMode> mode) {
    const AwaitingAnswer awaiting;
    finished_ = true;
    return PreparedFile(std::move(file_), temp_path_, final_path_, mode && (*mode & kOwnerWrite) == 0);
}

void PreparedFile::discard() {
    const AwaitingAnswer awaiting;
    if (open_) {
        mark_for_deletion(open_.get(), true);
        open_.reset();
    } else if (!temp_path_.empty()) {
        ::DeleteFileW(system_path(temp_path_).c_str());
    }
    temp_path_.clear();
}

void PreparedFile::commit() {
    const AwaitingAnswer awaiting;
    const std::wstring source = system_path(temp_path_);
    const std::wstring target = system_path(final_path_);
    const DWORD attributes = kFileAttributes | (read_only_ ? FILE_ATTRIBUTE_READONLY : 0);
    if (!mark_for_deletion(open_.get(), false) || !set_attributes(open_.get(), attributes) ||
        !replace(open_.get(), source, target)) {
        const int error = static_cast<int>(::GetLastError());
        set_attributes(open_.get(), FILE_ATTRIBUTE_HIDDEN);
        discard();
        throw replace_failure(final_path_, target, error);
    }
    temp_path_.clear();
    if (const int error = open_.close_checked()) throw FileError(FileOperation::write_target, final_path_, error);
}

bool PreparedFile::commit_new(const std::string& path) {
    const AwaitingAnswer awaiting;
    const std::wstring source = system_path(temp_path_);
    const std::wstring target = system_path(path);
    const DWORD attributes = kFileAttributes | (read_only_ ? FILE_ATTRIBUTE_READONLY : 0);
    if (!mark_for_deletion(open_.get(), false) || !set_attributes(open_.get(), attributes) ||
        !rename_to(open_.get(), source, target, false)) {
        const int error = static_cast<int>(::GetLastError());
        set_attributes(open_.get(), FILE_ATTRIBUTE_HIDDEN);
        mark_for_deletion(open_.get(), true);
        if (is_name_taken(error)) return false;
        discard();
        throw FileError(FileOperation::replace_target, path, error);
    }
    temp_path_.clear();
    if (const int error = open_.close_checked()) throw FileError(FileOperation::write_target, path, error);
    return true;
}

std::uint64_t PreparedFile::size() const {
    const AwaitingAnswer awaiting;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(open_.get(), &size)) {
        throw FileError(FileOperation::write_target, final_path_, static_cast<int>(::GetLastError()));
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

void PreparedFile::flush() const {
    const AwaitingAnswer awaiting;
    if (!::FlushFileBuffers(open_.get())) {
        throw FileError(FileOperation::write_target, final_path_, static_cast<int>(::GetLastError()));
    }
}

}  // namespace orvanta
