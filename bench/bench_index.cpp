// Builds one index of a folder tree and prints how long it took and how much
// heap it holds, so a driver script can compare it side by side with other
// ways of walking the same tree.
//
//   bench_index index TREE     the program's source index
//   bench_index floor TREE     only lists every folder (getdents, one core), no index
//   bench_index plainmap TREE  name -> full path string in a plain hash map
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/folder_listing.h"
#include "files/paths.h"
#include "run/source_index.h"

namespace {

std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Visits every folder in the index's order with the same listing code, and
// hands each non-folder entry to visit(folder_path, name); builds nothing.
template <typename Visit>
void walk_listing_only(const std::string& root, Visit visit) {
    orvanta::FolderLister lister;
    std::vector<std::string> pending{root};
    std::vector<std::string> subfolders;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        subfolders.clear();
        lister.list(folder, true, [&](std::string_view name, orvanta::EntryKind kind) {
            if (kind == orvanta::EntryKind::folder) {
                subfolders.emplace_back(name);
            } else {
                visit(folder, name);
            }
        });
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
        walk_listing_only(tree, [&](const std::string&, std::string_view) { ++entries; });
        heap_after = heap_in_use();
    } else if (mode == "plainmap") {
        std::unordered_map<std::string, std::string> map;
        walk_listing_only(tree, [&](const std::string& folder, std::string_view name) {
            std::string key(name);
            if (!map.contains(key)) map.emplace(key, orvanta::join_path(folder, name));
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
