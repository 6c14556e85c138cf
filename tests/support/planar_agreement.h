#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/api/module_api.h"

namespace orvanta::testing {

// How far the planar reduction of a JPEG lies from the RGB path's, before
// encoding, over every sample of every plane.
struct PlanarAgreement {
    double mean_abs = 0;
    double psnr = 0;  // dB; infinite when equal
    int max_abs = 0;
    std::size_t samples = 0;
    bool planar = false;  // whether the planar path took the file at all
};

// Both paths on one core: the RGB path's output as its encoder sees it
// (upright, converted to YCbCr as libjpeg converts, Cb and Cr averaged over
// 2 x 2 as libjpeg subsamples) against the planar path's planes, upright.
PlanarAgreement compare_planar_with_rgb(const std::string& jpeg_path, ResizeMode mode, std::int64_t value);

}  // namespace orvanta::testing
