// Every input of a fuzz target's corpus, and all the fuzzer found, reduced
// again in the locked-down helper the program uses, as the target took it:
// a photo (fuzz_reduce: its first byte picks mode and value), a photo's EXIF
// (fuzz_exif: in a small JPEG's APP1), or a typed value (fuzz_value: for a
// small JPEG). Each must end as a reduced photo or a described failure;
// one that the sandbox stopped, or that crashed the helper, fails the run.
// Usage: replay_sandboxed HELPER reduce|exif|value FOLDER...
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/imaging_helpers.h"
#include "files/file_error.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace orvanta;

// A JPEG with app1 as its APP1 segment, right after SOI.
std::vector<std::uint8_t> with_app1(const std::vector<std::uint8_t>& photo, const std::vector<std::uint8_t>& app1) {
    std::vector<std::uint8_t> file(photo.begin(), photo.begin() + 2);
    const std::size_t length = app1.size() + 2;
    file.insert(file.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    file.insert(file.end(), app1.begin(), app1.end());
    file.insert(file.end(), photo.begin() + 2, photo.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: replay_sandboxed HELPER reduce|exif|value FOLDER...\n";
        return 2;
    }
    const std::string kind = argv[2];
    const std::vector<std::uint8_t> small = testing::make_jpeg(testing::make_pattern(64, 48, 3));
    ImagingHelpers helpers(argv[1]);
    const testing::TempDir work;
    int inputs = 0;
    int failures = 0;
    for (int folder = 3; folder < argc; ++folder) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[folder])) {
            const std::vector<std::uint8_t> input = testing::read_bytes(entry.path().string());
            ReductionSettings reduction{true, ResizeMode::percent, "50"};
            std::vector<std::uint8_t> photo;
            if (kind == "reduce") {
                const std::uint8_t pick = input.empty() ? 0 : input[0];
                reduction.resize_mode = (pick & 1) ? ResizeMode::pixel : ResizeMode::percent;
                reduction.resize_value_str = std::to_string(1 + (pick >> 1) % 150);
                if (input.size() > 1) photo.assign(input.begin() + 1, input.end());
            } else if (kind == "exif") {
                if (input.size() > 65533) continue;  // no APP1 holds it
                photo = with_app1(small, input);
            } else {
                reduction.resize_value_str.assign(input.begin(), input.end());
                photo = small;
            }
            testing::write_bytes(work / "in.jpg", photo);
            ++inputs;
            try {
                helpers.reduce({work / "in.jpg", work / "out.jpg", nullptr}, reduction, 1).commit();
            } catch (const FileError& error) {
                // The module's own failures, and the program's, come as
                // values; a helper that was stopped, crashed or did not
                // answer comes as a sentence alone.
                if (!error.failure()) {
                    ++failures;
                    std::cerr << entry.path().string() << ": " << error.what() << "\n";
                }
            }
        }
    }
    std::cout << "replayed " << inputs << " inputs through the sandboxed helper, " << failures << " stopped\n";
    return failures == 0 && inputs > 0 ? 0 : 1;
}
