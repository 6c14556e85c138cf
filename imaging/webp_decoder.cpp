/*
 * Decodes a still, opaque WebP to RGB and passes it to a row sink. The features read from the
 * bitstream settle the refusals before pixel memory is allocated; the demuxer serves only to find
 * the EXIF, from which the orientation in the header is read. The whole image is decoded before
 * the sink hears of it, so data that fails to decode throws without begin having been called.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/decoder.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "imaging/api/image_failures.h"

namespace orvanta {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// The file's EXIF chunk as a JPEG's APP1 payload ("Exif\0\0" and the TIFF
// structure); empty where it has none. Phones and messaging apps write
// the TIFF structure alone, some tools with the APP1 prefix.
std::vector<std::uint8_t> read_webp_exif(std::span<const std::uint8_t> file) {
    const WebPData data{file.data(), file.size()};
    // Owned from here on, so each return below frees the demuxer.
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
    if (!demuxer || (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) == 0) return {};
    WebPChunkIterator chunk;
    // Chunks are numbered from 1; only the first EXIF chunk is read.
    if (!WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) return {};
    const std::uint8_t* bytes = chunk.chunk.bytes;
    const std::size_t size = chunk.chunk.size;
    std::vector<std::uint8_t> exif;
    // The size is tested first, so that memcmp never reads past a chunk shorter than the prefix.
    if (size < 6 || std::memcmp(bytes, "Exif\0\0", 6) != 0) exif.assign({'E', 'x', 'i', 'f', 0, 0});
    // Copied before the iterator is released, as bytes belongs to the chunk it describes.
    exif.insert(exif.end(), bytes, bytes + size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return exif;
}

}  // namespace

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
    header.exif = read_webp_exif(file);
    header.orientation = read_exif_orientation(header.exif);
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
