#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_error.h"
#include "files/refused_names.h"

// Every sentence the file layer puts into a name's row.
namespace orvanta::file_messages {

// "{operation}: {path}: {the system's own error text}", the last part left
// out when no system error is involved.
std::string describe(FileOperation operation, std::string_view path, int error_number,
                     std::string_view particulars);

// The particulars of a file too large for its destination.
std::string size_particulars(std::uint64_t size, std::uint64_t limit);

// The particulars of a name the destination refused: what in it.
std::string refused_particulars(const RefusedPart& part);

// "{what}: {path}: {the system's own error text}", for the sentences of
// other layers that name a file.
std::string compose(std::string_view what, std::string_view path, int error_number);

}  // namespace orvanta::file_messages
