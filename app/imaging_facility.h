#pragma once

#include <QLibrary>
#include <QString>
#include <memory>

#include "app/imaging_helpers.h"
#include "imaging/api/module_api.h"
#include "run/reduction.h"

namespace orvanta {

// The image facility as an optional module: the program starts and copies
// without it; only the reduction needs it. The program loads the module to
// learn that it is there and of its version; the photos themselves are
// reduced by helper processes that run it.
class ImagingFacility : public ImageReducer {
public:
    // Loads the module from folder. False when it or its helper is missing,
    // it cannot be loaded, or was built for another version of the request;
    // failure() then tells which.
    bool load(const QString& folder);
    const QString& failure() const { return failure_; }
    // Whether the module's file stands in folder.
    static bool module_in(const QString& folder);
    // When the module could not be loaded: what the user installs to mend
    // it. The module's package when its file is missing; the runtime
    // library, named as the loader did, when one of the module's own
    // libraries is missing.
    ImagingRemedy remedy() const { return remedy_; }

    PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path,
                                      const ReductionSettings& reduction, unsigned cores) const override;
    PreparedFile reduce_photo(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores) const override;
    void abandon_work() const override;
    void start_early(unsigned at_once) const override;
    void run_over() const override;

private:
    QLibrary library_;
    std::unique_ptr<ImagingHelpers> helpers_;
    QString failure_;
    ImagingRemedy remedy_;
};

// Whether the image facility could be loaded at start.
inline bool IMAGING_AVAILABLE = false;

}  // namespace orvanta
