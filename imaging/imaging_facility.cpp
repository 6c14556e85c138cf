/*
 * Binds the reduction entry of a module loaded at run time and turns its failures into exceptions.
 */
#include "imaging/imaging_facility.h"

#include <QDir>

#include "run/file_error.h"

namespace orvanta {

bool ImagingFacility::load(const QString& folder) {
    library_.setFileName(QDir(folder).filePath(QString::fromLatin1(kImagingModuleName)));
    if (!library_.load()) return false;
    // Null when the library lacks the symbol, though the library itself stays loaded.
    reduce_ = reinterpret_cast<ImagingReduceEntry>(library_.resolve(kImagingEntryName));
    return reduce_ != nullptr;
}

// Needs a load that returned true: reduce_ is called unchecked.
void ImagingFacility::process_image_resize(const std::string& src_path, const std::string& dest_path,
                                           ResizeMode mode, const std::string& val_str) const {
    char error[2048];
    if (reduce_(src_path.c_str(), dest_path.c_str(), mode == ResizeMode::pixel ? 1 : 0, val_str.c_str(), error,
                sizeof error) != 0) {
        throw FileError(error);
    }
}

}  // namespace orvanta
