#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "imaging/decoder.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "imaging/jpeg_errors.h"
#include "files/file_error.h"
#include "imaging/api/image_failures.h"
#include "files/source_file.h"

namespace orvanta {

namespace {

// Real cameras and encoders write fewer than 20 scans; a file that repeats
// scans makes the decoder's work grow with each one, scans times pixels.
// So a small image may have up to 200 scans, a huge one down to 20.
constexpr std::uint64_t kScanPixelBudget = 6'000'000'000;
constexpr std::uint64_t kFewestScanLimit = 20;
constexpr std::uint64_t kMostScanLimit = 200;

// libjpeg's own stdio source, telling a read that failed (a share that
// went away, a failing disk) from the file's end: the failure ends
// decoding with the system's error, where libjpeg's source would take it
// for a file cut short. A file already in memory is given whole, at once,
// and ends as a stream does.
//
// The buffer is large: libjpeg decodes a row of blocks on its fast path
// only when the buffer holds enough for its worst case (512 bytes a block),
// and the stream reads a request this large straight into it.
struct StreamSource {
    static constexpr std::size_t kReadSize = std::size_t{256} << 10;

    jpeg_source_mgr manager{};
    std::FILE* stream = nullptr;
    std::span<const std::uint8_t> memory;
    bool started = false;
    int read_error = 0;
    JOCTET buffer[kReadSize];

    static void init(j_decompress_ptr info) { source(info).started = false; }

    static boolean fill(j_decompress_ptr info) {
        StreamSource& self = source(info);
        if (self.stream == nullptr && !self.started && !self.memory.empty()) {
            self.manager.next_input_byte = self.memory.data();
            self.manager.bytes_in_buffer = self.memory.size();
            self.started = true;
            return TRUE;
        }
        std::size_t got = self.stream != nullptr ? std::fread(self.buffer, 1, kReadSize, self.stream) : 0;
        if (got == 0) {
            if (self.stream != nullptr && std::ferror(self.stream)) {
                self.read_error = errno;
                ERREXIT(info, JERR_FILE_READ);
            }
            if (!self.started) ERREXIT(info, JERR_INPUT_EMPTY);
            // The end came early: an end marker to finish on, as libjpeg's
            // own source gives.
            WARNMS(info, JWRN_JPEG_EOF);
            self.buffer[0] = 0xFF;
            self.buffer[1] = JPEG_EOI;
            got = 2;
        }
        self.manager.next_input_byte = self.buffer;
        self.manager.bytes_in_buffer = got;
        self.started = true;
        return TRUE;
    }

    static void skip(j_decompress_ptr info, long count) {
        jpeg_source_mgr& manager = source(info).manager;
        while (count > static_cast<long>(manager.bytes_in_buffer)) {
            count -= static_cast<long>(manager.bytes_in_buffer);
            fill(info);
        }
        if (count > 0) {
            manager.next_input_byte += count;
            manager.bytes_in_buffer -= static_cast<std::size_t>(count);
        }
    }

    static void term(j_decompress_ptr) {}

    static StreamSource& source(j_decompress_ptr info) { return *reinterpret_cast<StreamSource*>(info->src); }

    void install(j_decompress_ptr info, std::FILE* file, std::span<const std::uint8_t> bytes) {
        stream = file;
        memory = bytes;
        manager.init_source = init;
        manager.fill_input_buffer = fill;
        manager.skip_input_data = skip;
        manager.resync_to_restart = jpeg_resync_to_restart;
        manager.term_source = term;
        info->src = &manager;
    }
};
static_assert(offsetof(StreamSource, manager) == 0, "libjpeg's source manager comes first");

// Ends decoding past the image's scan limit; libjpeg calls it as it reads.
struct ScanLimit {
    jpeg_progress_mgr progress{};
    int most_scans = static_cast<int>(kMostScanLimit);
};

void check_scan_count(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    const auto* limit = reinterpret_cast<const ScanLimit*>(info->progress);
    if (decompress->input_scan_number > limit->most_scans) {
        // No object that needs destroying may stand here: it jumps away.
        auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
        errors->scan_limit = limit->most_scans;
        std::longjmp(errors->jump, 1);
    }
}

// Whether the file stores Y, Cb, Cr (or grey alone) in a sampling the
// planar reduction takes: chroma at full size or halved on either axis.
bool stored_as_planes(const jpeg_decompress_struct& info) {
    if (info.jpeg_color_space == JCS_GRAYSCALE) return info.num_components == 1;
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3) return false;
    const jpeg_component_info* c = info.comp_info;
    return c[0].h_samp_factor <= 2 && c[0].v_samp_factor <= 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
           c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

// One row of blocks of each plane; made before libjpeg may jump back, so
// that a jump skips no destructor.
struct PlaneRows {
    std::vector<std::uint8_t> storage[3];
    std::vector<JSAMPROW> rows[3];
};

// Decodes every coefficient of every plane, as stored: no upsampling, no
// colour conversion, each plane's rows to the sink as they come.
void read_planes(jpeg_decompress_struct& info, ImageHeader& header, RowSink& sink, PlaneRows& buffers) {
    info.raw_data_out = TRUE;
    info.out_color_space = info.jpeg_color_space;
    jpeg_start_decompress(&info);
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.components = info.num_components;
    PlaneLayout layout;
    layout.count = info.num_components;
    for (int c = 0; c < layout.count; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        layout.width[c] = static_cast<int>(component.downsampled_width);
        layout.height[c] = static_cast<int>(component.downsampled_height);
        layout.factor_x[c] = info.max_h_samp_factor / component.h_samp_factor;
        layout.factor_y[c] = info.max_v_samp_factor / component.v_samp_factor;
    }
    sink.begin_planes(header, layout);

    std::vector<std::uint8_t>* storage = buffers.storage;
    std::vector<JSAMPROW>* rows = buffers.rows;
    JSAMPARRAY planes[3];
    std::size_t strides[3] = {};
    int delivered[3] = {};
    for (int c = 0; c < layout.count; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        strides[c] = std::size_t{component.width_in_blocks} * DCTSIZE;
        const int lines = component.v_samp_factor * DCTSIZE;
        storage[c].resize(strides[c] * lines);
        rows[c].resize(lines);
        planes[c] = rows[c].data();
    }
    while (info.output_scanline < info.output_height) {
        // Each row straight where the sink keeps it, where it has room;
        // rows past a plane's end, and any the sink has no room for, here.
        for (int c = 0; c < layout.count; ++c) {
            for (std::size_t y = 0; y < rows[c].size(); ++y) {
                std::uint8_t* space = delivered[c] + static_cast<int>(y) < layout.height[c]
                                          ? sink.plane_row_space(c, static_cast<int>(y))
                                          : nullptr;
                rows[c][y] = space != nullptr ? space : storage[c].data() + strides[c] * y;
            }
        }
        jpeg_read_raw_data(&info, planes, static_cast<JDIMENSION>(info.max_v_samp_factor * DCTSIZE));
        for (int c = 0; c < layout.count; ++c) {
            for (const JSAMPROW row : rows[c]) {
                if (delivered[c] == layout.height[c]) break;
                sink.plane_row(c, row);
                ++delivered[c];
            }
        }
    }
    jpeg_finish_decompress(&info);
}

// Destroys the decompressor on every way out, a jump back from libjpeg
// included; volatile, as it changes between setjmp and a jump.
struct DecompressGuard {
    jpeg_decompress_struct* info;
    volatile bool created = false;
    ~DecompressGuard() {
        if (created) jpeg_destroy_decompress(info);
    }
};

}  // namespace

void decode_jpeg(const PhotoInput& photo, RowSink& sink) {
    // Made once, before the jump point, and never changed after it.
    const std::unique_ptr<std::FILE, SourceFile::StreamCloser> stream =
        photo.file() != nullptr ? photo.file()->open_stream() : nullptr;
    JpegErrorManager errors;
    jpeg_decompress_struct info{};
    info.err = errors.install();
    ScanLimit scan_limit;
    scan_limit.progress.progress_monitor = check_scan_count;
    ImageHeader header;
    std::vector<std::uint8_t> row;
    PlaneRows plane_rows;
    const auto input = std::make_unique<StreamSource>();
    DecompressGuard guard{&info};
    // Everything above outlives a jump back here; below it, only libjpeg's
    // own frames lie between a failure and this point.
    if (setjmp(errors.jump) != 0) {
        if (input->read_error != 0) throw FileError(FileOperation::read_source, photo.path(), input->read_error);
        if (errors.scan_limit != 0) throw image_error(ImageFailure::too_many_scans, {}, {errors.scan_limit});
        throw image_error(ImageFailure::jpeg_unreadable, errors.message);
    }
    jpeg_create_decompress(&info);
    guard.created = true;
    info.mem->max_memory_to_use = static_cast<long>(kImageMemoryBudget);
    input->install(&info, stream.get(), photo.bytes());
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    info.progress = &scan_limit.progress;
    errors.reading_header = true;
    jpeg_read_header(&info, TRUE);
    // A progressive file cut between two scans also lacks only its end,
    // yet lacks detail in every row: only a sequential file may.
    errors.allow_missing_end = !jpeg_has_multiple_scans(&info);
    check_source_size(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    scan_limit.most_scans = static_cast<int>(std::clamp(kScanPixelBudget / pixels, kFewestScanLimit, kMostScanLimit));

    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            header.exif.assign(marker->data, marker->data + marker->data_length);
            header.orientation = read_exif_orientation(header.exif);
            break;
        }
    }
    JOCTET* icc = nullptr;
    unsigned int icc_length = 0;
    if (jpeg_read_icc_profile(&info, &icc, &icc_length)) {
        header.icc_profile.assign(icc, icc + icc_length);
        std::free(icc);
    }
    // From here on, the image data.
    errors.reading_header = false;

    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    if (stored_as_planes(info) && sink.takes_planes(header)) return read_planes(info, header, sink, plane_rows);
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE: info.out_color_space = JCS_GRAYSCALE; break;
        // Print photos stay CMYK, values as stored.
        case JCS_CMYK: case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
        default: info.out_color_space = JCS_RGB; break;
    }
    jpeg_start_decompress(&info);
    header.width = static_cast<int>(info.output_width);
    header.height = static_cast<int>(info.output_height);
    header.components = info.output_components;
    sink.begin(header);

    row.resize(static_cast<std::size_t>(header.width) * header.components);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* space = sink.next_row_space();
        JSAMPROW rows[1] = {space != nullptr ? space : row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        sink.row(rows[0]);
    }
    jpeg_finish_decompress(&info);
}

}  // namespace orvanta
