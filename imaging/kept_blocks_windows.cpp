// The blocks the module's own operator new hands out on Windows
// (module_new_windows.cpp). A helper reduces photo after photo, each
// needing buffers of much the same sizes; the Windows heap hands every
// block over about half a megabyte back to the system when it is freed,
// and the next photo faults the same pages in anew. Blocks of 1 to 32 MiB
// are kept here when freed, up to 256 MiB in all, and given out again for a
// block of the same size, as glibc's heap keeps them on Linux
// (helper_platform_posix.cpp). Larger ones are handed back: kept too, they
// would leave every helper holding its largest photo's memory between
// photos.
#include <windows.h>

#include "imaging/kept_blocks_windows.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kKeptFrom = std::size_t{1} << 20;
constexpr std::size_t kKeptBelow = std::size_t{32} << 20;
constexpr std::size_t kMostKept = std::size_t{256} << 20;
constexpr std::size_t kGranule = std::size_t{64} << 10;

// Before every block: its size as allocated, keeping the block aligned as
// operator new must.
struct alignas(std::max_align_t) Header {
    std::size_t size;
};

struct Kept {
    std::mutex mutex;
    // By size; its own allocations are small, from the C library's heap.
    std::map<std::size_t, std::vector<void*>> blocks;
    std::size_t bytes = 0;
};

Kept& kept() {
    static Kept* const instance = new (std::malloc(sizeof(Kept))) Kept;  // never destroyed: blocks outlive statics
    return *instance;
}

bool large(std::size_t size) { return size >= kKeptFrom && size < kKeptBelow; }

}  // namespace

namespace orvanta::kept_blocks {

void* allocate(std::size_t size) noexcept {
    // A size so near the largest that the header, or rounding it up to the
    // granule, would wrap it round to a small block is no block at all.
    if (size > SIZE_MAX - sizeof(Header) - kGranule) return nullptr;
    std::size_t total = size + sizeof(Header);
    void* block = nullptr;
    if (large(total)) {
        total = (total + kGranule - 1) / kGranule * kGranule;
        {
            Kept& k = kept();
            std::lock_guard lock(k.mutex);
            const auto found = k.blocks.find(total);
            if (found != k.blocks.end() && !found->second.empty()) {
                block = found->second.back();
                found->second.pop_back();
                k.bytes -= total;
            }
        }
        if (block == nullptr) block = ::VirtualAlloc(nullptr, total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    } else {
        block = std::malloc(total);
    }
    if (block == nullptr) return nullptr;
    static_cast<Header*>(block)->size = total;
    return static_cast<Header*>(block) + 1;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    Header* const block = static_cast<Header*>(pointer) - 1;
    const std::size_t total = block->size;
    if (!large(total)) {
        std::free(block);
        return;
    }
    {
        Kept& k = kept();
        std::lock_guard lock(k.mutex);
        if (k.bytes + total <= kMostKept) {
            try {
                k.blocks[total].push_back(block);
                k.bytes += total;
                return;
            } catch (...) {
                // No room to note it: handed back below.
            }
        }
    }
    ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace orvanta::kept_blocks
