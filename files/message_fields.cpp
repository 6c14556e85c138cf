#include "files/message_fields.h"

namespace orvanta {

MessageWriter& MessageWriter::number(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

MessageWriter& MessageWriter::text(const std::string& value) {
    number(static_cast<std::uint32_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
}

bool MessageReader::number(std::uint32_t& value) {
    if (bytes_.size() - at_ < 4) {
        at_ = bytes_.size();
        return false;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes_[at_ + i]} << (8 * i);
    at_ += 4;
    return true;
}

bool MessageReader::text(std::string& value) {
    std::uint32_t size = 0;
    if (!number(size) || bytes_.size() - at_ < size) {
        at_ = bytes_.size();
        return false;
    }
    value.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return true;
}

}  // namespace orvanta
