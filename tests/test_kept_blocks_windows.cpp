// The blocks the image module's operator new hands out on Windows: those of
// the kept sizes come back for the next photo, and a size so large that its
// header would wrap it round is refused, never given as a small block.
#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/kept_blocks_windows.h"

namespace orvanta {
namespace {

TEST(KeptBlocks, ASizeThatWouldWrapIsRefused) {
    for (const std::size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 16, SIZE_MAX - (std::size_t{64} << 10)}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(kept_blocks::allocate(size), nullptr);
    }
}

TEST(KeptBlocks, ABlockOfAKeptSizeComesBackForTheNextPhoto) {
    constexpr std::size_t size = std::size_t{3} << 20;
    void* first = kept_blocks::allocate(size);
    ASSERT_NE(first, nullptr);
    static_cast<char*>(first)[size - 1] = 1;
    kept_blocks::release(first);
    void* second = kept_blocks::allocate(size);
    EXPECT_EQ(second, first);
    kept_blocks::release(second);
    // Small blocks go to the C library's heap, and still work.
    void* small = kept_blocks::allocate(100);
    ASSERT_NE(small, nullptr);
    static_cast<char*>(small)[99] = 1;
    kept_blocks::release(small);
}

}  // namespace
}  // namespace orvanta
