#include "app/imaging_facility.h"

#include <QDir>
#include <vector>

#include "files/file_error.h"
#include "files/unique_fd.h"

namespace orvanta {

bool ImagingFacility::load(const QString& folder) {
    library_.setFileName(QDir(folder).filePath(QString::fromLatin1(kImagingModuleName)));
    if (!library_.load()) {
        failure_ = library_.errorString();
        return false;
    }
    const auto version = reinterpret_cast<ImagingVersionEntry>(library_.resolve(kImagingVersionSymbol));
    const std::uint32_t found = version != nullptr ? version() : 0;
    if (found != kImagingApiVersion) {
        failure_ = QStringLiteral("画像縮小モジュールの版が合いません（モジュール: %1、本体: %2）: %3")
                       .arg(found)
                       .arg(kImagingApiVersion)
                       .arg(library_.fileName());
        library_.unload();
        return false;
    }
    reduce_ = reinterpret_cast<ImagingReduceEntry>(library_.resolve(kImagingReduceSymbol));
    if (reduce_ == nullptr) failure_ = library_.errorString();
    return reduce_ != nullptr;
}

PreparedFile ImagingFacility::prepare_image_resize(const std::string& src_path, const std::string& dest_path,
                                                  const ReductionSettings& reduction) const {
    char error[2048] = "";
    // The temporary name stands beside dest_path and is a few dozen bytes longer at most.
    std::vector<char> prepared(dest_path.size() + 256, '\0');
    ImagingRequest request;
    request.src_path = src_path.c_str();
    request.dest_path = dest_path.c_str();
    request.mode = reduction.resize_mode;
    request.value_text = reduction.resize_value_str.c_str();
    request.prepared_path = prepared.data();
    request.prepared_path_size = prepared.size();
    request.error = error;
    request.error_size = sizeof error;
    if (reduce_(&request) != 0) throw FileError(std::string(error[0] != 0 ? error : "画像の縮小に失敗しました"));
    return PreparedFile(UniqueFd(request.prepared_fd), request.prepared_fd >= 0 ? std::string() : prepared.data(),
                        dest_path);
}

}  // namespace orvanta
