#pragma once

#include <string>
#include <string_view>

#include "files/failure.h"

// Every sentence the file layer puts into a name's row.
namespace orvanta::file_messages {

// The description of a failure of the file layer (Domain::file):
// "{operation}: {path}: {the system's own error text}", the last part left
// out when no system error is involved.
std::string describe(const Failure& failure);

// "{what}: {path}: {the system's own error text}", for the sentences of
// other layers that name a file.
std::string compose(std::string_view what, std::string_view path, int error_number);

}  // namespace orvanta::file_messages
