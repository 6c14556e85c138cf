#pragma once

#include <QString>
#include <string>

namespace orvanta {

// A path of the window's as the file layer takes it: on Linux the file
// system's own bytes (the locale's encoding), on Windows UTF-8.
std::string path_text(const QString& path);

}  // namespace orvanta
