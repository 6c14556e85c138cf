// Builds one index of a folder tree and prints how long it took and how much
// heap it holds, so a driver script can compare it side by side with other
// ways of walking the same tree.
//
//   bench_index index TREE     the program's source index
//   bench_index floor TREE     only lists every folder (getdents), no index
//   bench_index plainmap TREE  name -> full path string in a plain hash map
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "run/paths.h"
#include "run/source_index.h"

namespace {

std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Visits every folder in the same order as the index, handing each entry to
// visit(folder_path, name, d_type); returns nothing else.
template <typename Visit>
void walk_with_getdents(const std::string& root, Visit visit) {
    std::vector<std::string> pending{root};
    std::vector<std::string> subfolders;
    alignas(8) static char buffer[64 * 1024];
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        subfolders.clear();
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long pos = 0; pos < got;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + pos);
                pos += entry->d_reclen;
                if (entry->d_name[0] == '.' &&
                    (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
                    continue;
                }
                if (entry->d_type == DT_DIR) {
                    subfolders.emplace_back(entry->d_name);
                } else {
                    visit(folder, entry->d_name);
                }
            }
        }
        ::close(fd);
        for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) {
            pending.push_back(orvanta::join_path(folder, *sub));
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_index index|floor|plainmap TREE\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string tree = argv[2];
    const std::size_t heap_before = heap_in_use();
    const auto start = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    std::size_t heap_after = 0;

    if (mode == "index") {
        const orvanta::SourceIndex index = orvanta::scan_source_directory(tree);
        entries = index.size();
        heap_after = heap_in_use();
    } else if (mode == "floor") {
        walk_with_getdents(tree, [&](const std::string&, const char*) { ++entries; });
        heap_after = heap_in_use();
    } else if (mode == "plainmap") {
        std::unordered_map<std::string, std::string> map;
        walk_with_getdents(tree, [&](const std::string& folder, const char* name) {
            if (!map.contains(name)) map.emplace(name, orvanta::join_path(folder, name));
        });
        entries = map.size();
        heap_after = heap_in_use();
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s entries=%zu seconds=%.6f heap_bytes=%zu\n", mode.c_str(), entries, seconds,
                heap_after - heap_before);
    return 0;
}
