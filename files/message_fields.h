#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta {

// Fields of a message, written and read in order: numbers and texts.
class MessageWriter {
public:
    MessageWriter& number(std::uint32_t value);
    MessageWriter& text(const std::string& value);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class MessageReader {
public:
    explicit MessageReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Each read fails (returns false) past the end; the reader is then spent.
    bool number(std::uint32_t& value);
    bool text(std::string& value);
    // Whether every byte was read: a message with more is not the one expected.
    bool at_end() const { return at_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace orvanta
