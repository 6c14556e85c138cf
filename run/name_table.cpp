#include "run/name_table.h"

#include <functional>
#include <new>

#include "files/paths.h"

namespace orvanta {

namespace {

std::uint32_t hash_name(std::string_view name) {
    const std::size_t full = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(full ^ (full >> 32));
}

// A name's length in the tag's low bits, its hash's upper bits above.
constexpr std::uint32_t kLengthBits = 11;
constexpr std::uint32_t kLengthMask = (1u << kLengthBits) - 1;
static_assert(kMaxNameBytes <= kLengthMask, "a name's length must fit its tag");

std::uint32_t tag_of(std::uint32_t hash, std::size_t length) {
    return (hash & ~kLengthMask) | static_cast<std::uint32_t>(length);
}

}  // namespace

std::string_view NameTable::name_of(const Slot& slot) const {
    return {names_.data() + slot.offset, static_cast<std::size_t>(slot.tag & kLengthMask)};
}

std::size_t NameTable::probe(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tag_of(hash, name.size());
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.folder == kEmpty || (slot.tag == tag && name_of(slot) == name)) return i;
    }
}

void NameTable::insert_if_absent(std::string_view name, std::uint32_t folder) {
    // Nothing longer can be listed.
    if (name.size() > kMaxNameBytes) return;
    // At most half full keeps probe runs short.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::uint32_t hash = hash_name(name);
    Slot& slot = slots_[probe(name, hash)];
    if (slot.folder != kEmpty) return;
    if (names_.size() + name.size() > UINT32_MAX) throw std::bad_alloc();
    const auto offset = static_cast<std::uint32_t>(names_.size());
    names_.insert(names_.end(), name.begin(), name.end());
    slot = {offset, tag_of(hash, name.size()), folder};
    ++size_;
}

std::optional<std::uint32_t> NameTable::find(std::string_view name) const {
    if (size_ == 0 || name.size() > kMaxNameBytes) return std::nullopt;
    const Slot& slot = slots_[probe(name, hash_name(name))];
    if (slot.folder == kEmpty) return std::nullopt;
    return slot.folder;
}

void NameTable::grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0, kEmpty});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.folder == kEmpty) continue;
        // The tag keeps the hash's upper bits; the table index needs its lower ones.
        std::size_t i = hash_name(name_of(slot)) & mask;
        while (slots_[i].folder != kEmpty) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

}  // namespace orvanta
