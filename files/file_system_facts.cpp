#include "files/file_system_facts.h"

#include "files/file_state.h"
#include "files/paths.h"

namespace orvanta {

std::optional<std::uint64_t> file_size_limit(std::string_view type) {
    // FAT keeps a file's size in 32 bits. Other types either hold files far
    // larger than any photo collection's, or say so when written.
    constexpr std::string_view kFat[] = {"vfat", "msdos", "fuse.fusefat", "FAT", "FAT12", "FAT16", "FAT32"};
    for (const std::string_view fat : kFat) {
        if (type == fat) return (std::uint64_t{1} << 32) - 1;
    }
    return std::nullopt;
}

bool file_system_answers(const std::string& folder, const FileSystemFacts& facts) {
    const FileState probe = file_state(join_path(folder, ".orvanta-probe"), false);
    return probe.error == 0 || facts.kind_of(probe.error) != ErrorKind::network;
}

}  // namespace orvanta
