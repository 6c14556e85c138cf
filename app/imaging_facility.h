#pragma once

#include <QLibrary>
#include <QString>

#include "imaging/api/module_api.h"
#include "run/reduction.h"

namespace orvanta {

// The image facility as an optional module: the program starts and copies
// without it; only the reduction needs it.
class ImagingFacility : public ImageReducer {
public:
    // Loads the module from folder. False when it is missing, cannot be
    // loaded, or was built for another version of the request; failure()
    // then tells which.
    bool load(const QString& folder);
    const QString& failure() const { return failure_; }

    PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path,
                                      const ReductionSettings& reduction) const override;

private:
    QLibrary library_;
    ImagingReduceEntry reduce_ = nullptr;
    QString failure_;
};

// Whether the image facility could be loaded at start.
inline bool IMAGING_AVAILABLE = false;

}  // namespace orvanta
