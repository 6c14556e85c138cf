#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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

void decode_jpeg(const SourceFile& source, RowSink& sink) {
    // A stream of its own over the file, read from the start.
    const std::unique_ptr<std::FILE, FileCloser> stream(::fdopen(::dup(source.fd()), "rb"));
    // libjpeg asks for 4 KB at a time; the stream reads far larger blocks.
    if (!stream || std::setvbuf(stream.get(), nullptr, _IOFBF, std::size_t{256} << 10) != 0 ||
        std::fseek(stream.get(), 0, SEEK_SET) != 0) {
        throw FileError(FileOperation::open_source, source.path(), errno);
    }
    JpegErrorManager errors;
    jpeg_decompress_struct info{};
    info.err = errors.install();
    ScanLimit scan_limit;
    scan_limit.progress.progress_monitor = check_scan_count;
    ImageHeader header;
    std::vector<std::uint8_t> row;
    DecompressGuard guard{&info};
    // Everything above outlives a jump back here; below it, only libjpeg's
    // own frames lie between a failure and this point.
    if (setjmp(errors.jump) != 0) {
        if (errors.scan_limit != 0) throw image_error(ImageFailure::too_many_scans, {}, {errors.scan_limit});
        throw image_error(ImageFailure::jpeg_unreadable, errors.message);
    }
    jpeg_create_decompress(&info);
    guard.created = true;
    info.mem->max_memory_to_use = static_cast<long>(kImageMemoryBudget);
    jpeg_stdio_src(&info, stream.get());
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    info.progress = &scan_limit.progress;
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
