// Any fields through the report's CSV quoting, read back by a reader
// written here from RFC 4180 alone: the fields must come back as written
// (with invalid UTF-8 replaced).
#include <cstdlib>
#include <string>
#include <vector>

#include "run/report_writer.h"
#include "files/utf8.h"

namespace {

std::vector<std::string> read_record(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"' || c == '\r' || c == '\n') {
            std::abort();  // unquoted specials would break the record
        } else {
            fields.back() += c;
        }
    }
    if (quoted) std::abort();
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Fields separated by NUL bytes in the input.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        record += orvanta::csv_field(fields[i]);
    }
    const std::vector<std::string> back = read_record(record);
    if (back.size() != fields.size()) std::abort();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (back[i] != orvanta::to_valid_utf8(fields[i])) std::abort();
    }
    return 0;
}
