#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>

#include "files/file_system_facts.h"
#include "files/posix_support.h"

namespace orvanta {

namespace {

std::string read_mountinfo() {
    std::ifstream in("/proc/self/mountinfo");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The space-separated field at position from the start of line, or empty.
std::string_view field(std::string_view line, std::size_t position) {
    for (std::size_t i = 0; i < position; ++i) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return {};
        line.remove_prefix(space + 1);
    }
    return line.substr(0, line.find(' '));
}

std::optional<std::uint64_t> parse_device(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    unsigned major_number = 0;
    unsigned minor_number = 0;
    const auto [major_end, major_error] = std::from_chars(text.data(), text.data() + colon, major_number);
    const auto [minor_end, minor_error] =
        std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor_number);
    if (major_error != std::errc() || minor_error != std::errc() || major_end != text.data() + colon ||
        minor_end != text.data() + text.size()) {
        return std::nullopt;
    }
    return makedev(major_number, minor_number);
}

}  // namespace

bool is_remote_type(std::int64_t statfs_type) {
    constexpr std::array<std::int64_t, 11> kRemote{
        0x65735546,  // FUSE, fuseblk included
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x01021997,  // 9P
        0x00C36400,  // Ceph
        0x5346414F,  // AFS
        0x73757245,  // Coda
        0x564C,      // NCP
        0x0BD00BD0,  // Lustre
    };
    for (const std::int64_t type : kRemote) {
        if (type == statfs_type) return true;
    }
    return false;
}

std::optional<std::string> mount_type(std::string_view mountinfo, std::uint64_t device) {
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
        if (parse_device(field(line, 2)) != device) continue;
        // The optional fields end at " - ", followed by the type.
        const std::size_t separator = line.find(" - ");
        if (separator == std::string_view::npos) continue;
        const std::string_view type = field(line.substr(separator + 3), 0);
        if (!type.empty()) return std::string(type);
    }
    return std::nullopt;
}

ErrorKind FileSystemFacts::kind_of(int code) const {
    if (code == EPERM && full_says_not_permitted) return ErrorKind::no_room;
    // A share's client answers "input/output error" once the server has
    // gone (GVfs, smbnetfs), where a local disk means a failing device.
    if (code == EIO && remote) return ErrorKind::network;
    return error_kind(code);
}

bool on_remote_file_system(const std::string& folder) {
    struct statfs file_system {};
    return ::statfs(folder.c_str(), &file_system) == 0 && is_remote_type(file_system.f_type);
}

FileSystemFacts examine_file_system(const std::string& folder) {
    FileSystemFacts facts;
    facts.remote = on_remote_file_system(folder);
    facts.flush_each_file = facts.remote;
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (const auto type = mount_type(read_mountinfo(), status.st_dev)) {
            facts.max_file_size = file_size_limit(*type);
            facts.full_says_not_permitted = *type == "fuse.fusefat";
        }
    }
    return facts;
}

}  // namespace orvanta
