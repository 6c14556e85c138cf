#include "imaging/reduce_image.h"

#include <optional>

#include "imaging/decoder.h"
#include "imaging/exif.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/lanczos.h"
#include "imaging/orientation.h"
#include "imaging/pipelined_sink.h"
#include "imaging/planar_resampler.h"
#include "imaging/resize_value.h"
#include "imaging/target_size.h"
#include "imaging/api/image_failures.h"
#include "files/pending_file.h"
#include "files/source_file.h"

namespace orvanta {

namespace {

constexpr std::int64_t kFewestPlanarPixels = 64 * 64;

// The EXIF the reduced photo carries: the source's, its orientation normal.
std::vector<std::uint8_t> upright_exif(const ImageHeader& header) {
    std::vector<std::uint8_t> exif = header.exif;
    set_exif_orientation_normal(exif);
    return exif;
}

// Takes decoded rows, or a JPEG's planes, straight into the resampler,
// sized from the header. Given a quality, planes that keep their
// orientation are encoded as their rows come: where another core resamples
// them, the encoding then ends with the decoding. (On the decoding core it
// would gain nothing, and costs a little, the two taking turns.)
class ReducingSink : public RowSink {
public:
    ReducingSink(ResizeMode mode, std::int64_t value, bool planes, std::optional<int> encode_quality)
        : mode_(mode), value_(value), planes_(planes), encode_quality_(encode_quality) {}

    void begin(const ImageHeader& header) override {
        const PixelSize stored = stored_target(header);
        resampler_.emplace(header.width, header.height, stored.width, stored.height, header.components);
    }
    std::uint8_t* next_row_space() override { return resampler_->row_space(); }
    void row(const std::uint8_t* pixels) override { resampler_->push_row(pixels); }

    // Only for a reduction of a photo of some size: the planar path
    // resamples the chroma once where the RGB path upsamples it first, and
    // where the image keeps its size or grows, or is a few pixels across,
    // that first step is most of what the user would see change. Such
    // images cost little either way.
    bool takes_planes(const ImageHeader& header) override {
        if (!planes_ || std::int64_t{header.width} * header.height < kFewestPlanarPixels) return false;
        const PixelSize stored = stored_target(header);
        return stored.width <= header.width && stored.height <= header.height &&
               (stored.width < header.width || stored.height < header.height);
    }
    void begin_planes(const ImageHeader& header, const PlaneLayout& layout) override {
        const PixelSize stored = stored_target(header);
        planar_.emplace(header.width, header.height, layout, stored.width, stored.height, header.orientation);
        if (encode_quality_ && orientation_keeps_image(header.orientation)) {
            encoder_.emplace(planar_->outputs(), header.orientation, *encode_quality_, header.icc_profile,
                             upright_exif(header));
        }
    }
    std::uint8_t* plane_row_space(int plane, int ahead) override { return planar_->row_space(plane, ahead); }
    void plane_row(int plane, const std::uint8_t* samples) override {
        planar_->push_row(plane, samples);
        if (encoder_) {
            int ready[3] = {};
            planar_->rows_out(ready);
            encoder_->encode_ready(ready);
        }
    }

    // The JPEG, where it was encoded as the planes were made.
    std::optional<std::vector<std::uint8_t>> take_encoded() {
        if (!encoder_) return std::nullopt;
        if (!planar_->complete()) throw image_error(ImageFailure::incomplete);
        return encoder_->finish();
    }

    // The resampled image as stored, with its header; the encoder turns it upright.
    ReducedImage take_output() {
        ReducedImage reduced{std::move(header_), {}, {}};
        if (planar_ && planar_->complete()) {
            reduced.planes = planar_->take_planes();
        } else if (resampler_ && resampler_->complete()) {
            reduced.pixels = resampler_->take_output();
        } else {
            throw image_error(ImageFailure::incomplete);
        }
        return reduced;
    }

private:
    // Resampled as stored, turned upright afterwards: the small image is
    // the cheap one to turn.
    PixelSize stored_target(const ImageHeader& header) {
        header_ = header;
        const bool transposes = orientation_transposes(header.orientation);
        const int upright_w = transposes ? header.height : header.width;
        const int upright_h = transposes ? header.width : header.height;
        const PixelSize target = compute_target_size(upright_w, upright_h, mode_, value_);
        return transposes ? PixelSize{target.height, target.width} : target;
    }

    ResizeMode mode_;
    std::int64_t value_;
    bool planes_;
    std::optional<int> encode_quality_;
    ImageHeader header_;
    std::optional<LanczosResampler> resampler_;
    std::optional<PlanarResampler> planar_;
    // Last: it reads the planes, and goes before them.
    std::optional<PlanesEncoder> encoder_;
};

bool spreads(const ReduceOptions& options) { return !options.one_core && PipelinedSink::spreads(); }

void decode_into(const PhotoInput& input, ReducingSink& sink, const ReduceOptions& options) {
    if (spreads(options)) {
        // Decoding on this core, resampling (and encoding) on another.
        PipelinedSink pipeline(sink);
        decode_image(input, pipeline);
        pipeline.finish();
    } else {
        decode_image(input, sink);
    }
}

}  // namespace

ReducedImage reduce_source(const PhotoInput& input, ResizeMode mode, std::int64_t value,
                           const ReduceOptions& options) {
    ReducingSink sink(mode, value, options.planes, std::nullopt);
    decode_into(input, sink, options);
    return sink.take_output();
}

std::vector<std::uint8_t> reduce_to_jpeg(const PhotoSource& source, const std::string& dest_path, ResizeMode mode,
                                         const std::string& val_str, const ReduceOptions& options) {
    const std::int64_t value = parse_resize_value(val_str);
    ReducingSink sink(mode, value, options.planes, spreads(options) ? std::optional(options.quality) : std::nullopt);
    if (source.fetched) {
        decode_into(PhotoInput(*source.fetched, source.path), sink, options);
    } else if (source.opened != nullptr) {
        decode_into(PhotoInput(*source.opened), sink, options);
    } else {
        const SourceFile file(source.path);
        file.refuse_same_file(dest_path);
        decode_into(PhotoInput(file), sink, options);
    }
    if (std::optional<std::vector<std::uint8_t>> jpeg = sink.take_encoded()) return std::move(*jpeg);
    ReducedImage reduced = sink.take_output();
    const std::vector<std::uint8_t> exif = upright_exif(reduced.header);
    const int orientation = reduced.header.orientation;
    return reduced.pixels ? encode_jpeg(UprightView(*reduced.pixels, orientation), options.quality,
                                        reduced.header.icc_profile, exif)
                          : encode_jpeg_planes(reduced.planes, orientation, options.quality, reduced.header.icc_profile,
                                               exif);
}

PreparedFile prepare_image_resize(const PhotoSource& source, const std::string& dest_path, ResizeMode mode,
                                  const std::string& val_str, const ReduceOptions& options) {
    const std::vector<std::uint8_t> jpeg = reduce_to_jpeg(source, dest_path, mode, val_str, options);
    PendingFile out(dest_path);
    out.write_all(jpeg.data(), jpeg.size());
    return out.finish(std::nullopt);
}

PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                                  const std::string& val_str, const ReduceOptions& options) {
    return prepare_image_resize(PhotoSource{src_path, std::nullopt}, dest_path, mode, val_str, options);
}

void process_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                          const std::string& val_str, const ReduceOptions& options) {
    prepare_image_resize(src_path, dest_path, mode, val_str, options).commit();
}

}  // namespace orvanta
