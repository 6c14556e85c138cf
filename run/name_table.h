#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvanta {

// A set of file names, each with the number of the folder it was first seen
// in. Names live end to end in one buffer and slots are 12 bytes in an
// open-addressed table, so a tree of many files costs about its names'
// bytes plus a few dozen bytes each, and no allocation per name.
class NameTable {
public:
    // Keeps the first folder given for a name.
    void insert_if_absent(std::string_view name, std::uint32_t folder);
    std::optional<std::uint32_t> find(std::string_view name) const;
    std::size_t size() const { return size_; }

private:
    struct Slot {
        std::uint32_t offset;        // into names_
        std::uint32_t tag;           // hash bits | length (names are at most kMaxNameBytes)
        std::uint32_t folder;        // kEmpty when the slot is free
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    std::string_view name_of(const Slot& slot) const;
    // The slot holding name, or the free slot where it belongs.
    std::size_t probe(std::string_view name, std::uint32_t hash) const;
    void grow();

    std::vector<char> names_;
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace orvanta
