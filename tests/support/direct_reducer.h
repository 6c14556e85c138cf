#pragma once

#include <string>

#include "imaging/reduce_image.h"
#include "run/reduction.h"

namespace orvanta::testing {

// The reduction called in this process, without the module or its helpers.
class DirectReducer : public ImageReducer {
public:
    PreparedFile prepare_image_resize(const std::string& src, const std::string& dest,
                                      const ReductionSettings& reduction, unsigned cores) const override {
        return orvanta::prepare_image_resize(src, dest, reduction.resize_mode, reduction.resize_value_str,
                                             {kReductionQuality, cores < 2});
    }
    PreparedFile reduce_photo(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores) const override {
        PhotoSource source{job.src_path, std::nullopt};
        if (job.fetched != nullptr) source.fetched = job.fetched->bytes();
        return orvanta::prepare_image_resize(source, job.dest_path, reduction.resize_mode, reduction.resize_value_str,
                                             {kReductionQuality, cores < 2});
    }
};

}  // namespace orvanta::testing
