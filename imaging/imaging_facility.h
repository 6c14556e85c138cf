#pragma once

#include <QLibrary>
#include <QString>

#include "imaging/module_api.h"
#include "run/reduction.h"

namespace orvanta {

// The image facility as an optional module beside the program: the program
// starts and copies without it; only the reduction needs it.
class ImagingFacility : public ImageReducer {
public:
    // Loads the module from folder; false when it is missing or unusable.
    bool load(const QString& folder);

    void process_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                              const std::string& val_str) const override;

private:
    QLibrary library_;
    ImagingReduceEntry reduce_ = nullptr;
};

// Whether the image facility could be loaded at start.
inline bool IMAGING_AVAILABLE = false;

}  // namespace orvanta
