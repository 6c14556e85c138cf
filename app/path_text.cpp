#include "app/path_text.h"

#include <QFile>

namespace orvanta {

std::string path_text(const QString& path) {
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace orvanta
