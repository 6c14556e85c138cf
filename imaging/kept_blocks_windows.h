#pragma once

#include <cstddef>

// The blocks the module's operator new and delete hand out and take back on
// Windows (kept_blocks_windows.cpp).
namespace orvanta::kept_blocks {

// Null when the system gives none, or the size is past any block.
void* allocate(std::size_t size) noexcept;
// A block allocate gave, or null.
void release(void* pointer) noexcept;

}  // namespace orvanta::kept_blocks
