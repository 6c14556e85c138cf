#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <charconv>
#include <fstream>
#include <future>
#include <iterator>

#include "files/file_system_facts.h"
#include "files/posix_support.h"
#include "files/requests_under_way.h"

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

// A mount point as mountinfo writes it: space, tab, newline and backslash
// as octal escapes.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto digit = [&](std::size_t k) { return text[i + k] >= '0' && text[i + k] <= '7'; };
            if (digit(1) && digit(2) && digit(3)) {
                out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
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

std::optional<MountEntry> mount_of(std::string_view mountinfo, std::uint64_t device) {
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
        if (parse_device(field(line, 2)) != device) continue;
        // The optional fields end at " - ", followed by the type.
        const std::size_t separator = line.find(" - ");
        if (separator == std::string_view::npos) continue;
        const std::string_view type = field(line.substr(separator + 3), 0);
        if (!type.empty()) return MountEntry{std::string(type), unescaped(field(line, 4))};
    }
    return std::nullopt;
}

std::optional<MountEntry> mount_holding(std::string_view mountinfo, std::string_view path) {
    std::optional<MountEntry> holding;
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
        const std::size_t separator = line.find(" - ");
        if (separator == std::string_view::npos) continue;
        std::string mount_point = unescaped(field(line, 4));
        const bool inside = path == mount_point || mount_point == "/" ||
                            (path.starts_with(mount_point) && path[mount_point.size()] == '/');
        // The last of several mounts at one point is the one in use.
        if (inside && (!holding || mount_point.size() >= holding->mount_point.size())) {
            holding = MountEntry{std::string(field(line.substr(separator + 3), 0)), std::move(mount_point)};
        }
    }
    return holding;
}

bool remote_mount_type(std::string_view type) {
    constexpr std::string_view kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "afs", "coda", "ncpfs", "lustre"};
    return type.starts_with("fuse") || std::find(std::begin(kRemote), std::end(kRemote), type) != std::end(kRemote);
}

bool through_libsmbclient(const MountEntry& mount, std::string_view folder) {
    if (mount.type == "fuse.smbnetfs") return true;
    if (mount.type != "fuse.gvfsd-fuse" || !folder.starts_with(mount.mount_point)) return false;
    folder.remove_prefix(mount.mount_point.size());
    while (folder.starts_with('/')) folder.remove_prefix(1);
    return folder.starts_with("smb-share:");
}

ErrorKind FileSystemFacts::kind_of(int code) const {
    if (code == EPERM && full_says_not_permitted) return ErrorKind::no_room;
    // A share's client answers "input/output error" once the server has
    // gone (GVfs, smbnetfs), where a disk means a failing device.
    if (code == EIO && network) return ErrorKind::network;
    // Names it would refuse are refused before any request: what is left of
    // "invalid argument" is a connection libsmbclient lost.
    if (code == EINVAL && refuses_share_names) return ErrorKind::network;
    const ErrorKind kind = error_kind(code);
    // A FUSE driver of a disk that has gone (the stick pulled out) answers
    // "not connected": the disk's failure, not a network's.
    if (kind == ErrorKind::network && !network) return ErrorKind::other;
    return kind;
}

namespace {

// The folder's path from the root, as far as the words go: a share that
// does not answer cannot resolve links.
std::string absolute_path(const std::string& folder) {
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        std::string path(resolved);
        std::free(resolved);
        return path;
    }
    std::error_code ignored;
    return std::filesystem::absolute(folder, ignored).lexically_normal().string();
}

// The mount the folder lies on: found by its device, or, where the folder
// cannot be looked at (a share that is not answering), by its path.
std::optional<MountEntry> mount_of_folder(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) return mount_of(read_mountinfo(), status.st_dev);
    return mount_holding(read_mountinfo(), absolute_path(folder));
}

}  // namespace

bool on_remote_file_system(const std::string& folder) {
    const AwaitingAnswer awaiting;
    struct statfs file_system {};
    if (::statfs(folder.c_str(), &file_system) == 0) return is_remote_type(file_system.f_type);
    // A share that has gone away answers nothing, not even what it is.
    const std::optional<MountEntry> mount = mount_holding(read_mountinfo(), absolute_path(folder));
    return mount && remote_mount_type(mount->type);
}

FileSystemFacts examine_file_system(const std::string& folder) {
    const AwaitingAnswer awaiting;
    // What the file system is and which mount holds the folder are two
    // requests of a share, each a round trip over its link: both go at once.
    std::future<bool> remote = std::async(std::launch::async, for_this_owner([&folder] { return on_remote_file_system(folder); }));
    const std::optional<MountEntry> mount = mount_of_folder(folder);
    FileSystemFacts facts;
    facts.remote = remote.get();
    facts.flush_each_file = facts.remote;
    facts.network = facts.remote;
    if (mount) {
        facts.max_file_size = file_size_limit(mount->type);
        facts.full_says_not_permitted = mount->type == "fuse.fusefat";
        facts.network = facts.remote && mount->type != "fuseblk";
        facts.refuses_share_names = through_libsmbclient(*mount, absolute_path(folder));
        facts.reads_past_cache = facts.network && mount->type.starts_with("fuse.");
    }
    return facts;
}

}  // namespace orvanta
