#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoder.h"
#include "imaging/image.h"
#include "files/file_error.h"
#include "files/source_file.h"

namespace orvanta {

namespace {

bool starts_with(std::span<const std::uint8_t> file, std::size_t at, const char* magic) {
    const std::size_t length = std::strlen(magic);
    return file.size() >= at + length && std::memcmp(file.data() + at, magic, length) == 0;
}

}  // namespace

void check_source_size(int width, int height) {
    if (width <= 0 || height <= 0) throw FileError("画像の大きさが不正です");
    if (static_cast<std::uint64_t>(width) * height > kMaxSourcePixels) {
        throw FileError("画像が大きすぎます（" + std::to_string(width) + " x " + std::to_string(height) +
                        "、上限は " + std::to_string(kMaxSourcePixels / 1'000'000) + " メガピクセル）");
    }
}

void decode_image(const SourceFile& source, RowSink& sink) {
    const std::vector<std::uint8_t> magic = source.read_at(0, 12);
    if (magic.empty()) throw FileError("画像ファイルが空です");
    if (starts_with(magic, 0, "\xFF\xD8\xFF")) return decode_jpeg(source, sink);
    const auto whole_file = [&] {
        const auto size = static_cast<std::uint64_t>(source.status().st_size);
        check_memory_budget(size, "画像ファイル");
        return source.read_at(0, size);
    };
    if (starts_with(magic, 0, "\x89PNG\r\n\x1A\n")) return decode_png(whole_file(), sink);
    if (starts_with(magic, 0, "RIFF") && starts_with(magic, 8, "WEBP")) return decode_webp(whole_file(), sink);
    if (starts_with(magic, 0, "GIF8")) {
        throw FileError("パレット形式の画像（GIF）は JPEG として保存できません");
    }
    throw FileError("画像として読み込めません（JPEG・PNG・WebP のいずれでもありません）");
}

}  // namespace orvanta
