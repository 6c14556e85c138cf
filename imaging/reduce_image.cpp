#include "imaging/reduce_image.h"

#include <optional>

#include "imaging/decoder.h"
#include "imaging/exif.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/lanczos.h"
#include "imaging/orientation.h"
#include "imaging/pipelined_sink.h"
#include "imaging/resize_value.h"
#include "imaging/target_size.h"
#include "imaging/api/image_failures.h"
#include "files/pending_file.h"
#include "files/source_file.h"

namespace orvanta {

namespace {

// Takes decoded rows straight into the resampler, sized from the header.
class ReducingSink : public RowSink {
public:
    ReducingSink(ResizeMode mode, std::int64_t value) : mode_(mode), value_(value) {}

    void begin(const ImageHeader& header) override {
        header_ = header;
        const bool transposes = orientation_transposes(header.orientation);
        const int upright_w = transposes ? header.height : header.width;
        const int upright_h = transposes ? header.width : header.height;
        const PixelSize target = compute_target_size(upright_w, upright_h, mode_, value_);
        // Resampled as stored, turned upright afterwards: the small image
        // is the cheap one to turn.
        const int stored_w = transposes ? target.height : target.width;
        const int stored_h = transposes ? target.width : target.height;
        resampler_.emplace(header.width, header.height, stored_w, stored_h, header.components);
    }
    void row(const std::uint8_t* pixels) override { resampler_->push_row(pixels); }

    const ImageHeader& header() const { return header_; }
    // The resampled image as stored; the encoder turns it upright.
    Image take_output() {
        if (!resampler_ || !resampler_->complete()) throw image_error(ImageFailure::incomplete);
        return resampler_->take_output();
    }

private:
    ResizeMode mode_;
    std::int64_t value_;
    ImageHeader header_;
    std::optional<LanczosResampler> resampler_;
};

}  // namespace

PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                                  const std::string& val_str, const ReduceOptions& options) {
    const std::int64_t value = parse_resize_value(val_str);
    ReducingSink sink(mode, value);
    {
        const SourceFile source(src_path);
        source.refuse_same_file(dest_path);
        if (options.one_core) {
            decode_image(source, sink);
        } else {
            // Decoding on this core, resampling on another.
            PipelinedSink pipeline(sink);
            decode_image(source, pipeline);
            pipeline.finish();
        }
    }
    const Image reduced = sink.take_output();
    std::vector<std::uint8_t> exif = sink.header().exif;
    set_exif_orientation_normal(exif);
    const std::vector<std::uint8_t> jpeg =
        encode_jpeg(UprightView(reduced, sink.header().orientation), options.quality, sink.header().icc_profile, exif);

    PendingFile out(dest_path);
    out.write_all(jpeg.data(), jpeg.size());
    return out.finish(std::nullopt);
}

void process_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                          const std::string& val_str, const ReduceOptions& options) {
    prepare_image_resize(src_path, dest_path, mode, val_str, options).commit();
}

}  // namespace orvanta
