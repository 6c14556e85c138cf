#include <webp/decode.h>

#include "imaging/decoder.h"
#include "imaging/image.h"
#include "imaging/api/image_failures.h"

namespace orvanta {

void decode_webp(std::span<const std::uint8_t> file, RowSink& sink) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
        throw image_error(ImageFailure::webp_header);
    }
    if (features.has_alpha) throw image_error(ImageFailure::transparency);
    if (features.has_animation) throw image_error(ImageFailure::webp_animation);
    check_source_size(features.width, features.height);

    ImageHeader header;
    header.width = features.width;
    header.height = features.height;
    header.components = 3;
    Image image = allocate_image(header.width, header.height, 3);
    const std::size_t size = image.row_bytes() * header.height;
    if (WebPDecodeRGBInto(file.data(), file.size(), image.pixels.get(), size, static_cast<int>(image.row_bytes())) ==
        nullptr) {
        throw image_error(ImageFailure::webp_data);
    }
    sink.begin(header);
    for (int y = 0; y < header.height; ++y) sink.row(image.row(y));
}

}  // namespace orvanta
