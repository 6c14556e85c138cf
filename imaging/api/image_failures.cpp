#include "imaging/api/image_failures.h"

#include "files/file_messages.h"

namespace orvanta {

namespace {

std::string memory_use(std::uint64_t use) {
    switch (static_cast<MemoryUse>(use)) {
        case MemoryUse::file:
            return "画像ファイル";
        case MemoryUse::image:
            return "画像";
        case MemoryUse::work_area:
            return "縮小の作業領域";
    }
    return "画像";
}

std::string describe_image_failure(const Failure& failure) {
    const auto& figures = failure.figures;
    switch (static_cast<ImageFailure>(failure.code)) {
        case ImageFailure::invalid_value:
            return kInvalidValueMessage;
        case ImageFailure::jpeg_unreadable:
            return "JPEG を読み込めません: " + failure.detail;
        case ImageFailure::too_many_scans:
            return "JPEG を読み込めません: スキャン数が多すぎます（上限は " + std::to_string(figures[0]) + "）";
        case ImageFailure::jpeg_unwritable:
            return "JPEG を書き出せません: " + failure.detail;
        case ImageFailure::png_unreadable:
            return failure.detail.empty() ? "PNG を読み込めません" : "PNG を読み込めません: " + failure.detail;
        case ImageFailure::png_truncated:
            return "PNG を読み込めません: データが途中で終わっています";
        case ImageFailure::palette_png:
            return "パレット形式の PNG は JPEG として保存できません";
        case ImageFailure::palette_gif:
            return "パレット形式の画像（GIF）は JPEG として保存できません";
        case ImageFailure::transparency:
            return "透過（アルファチャンネル）のある画像は JPEG として保存できません";
        case ImageFailure::deep_samples:
            return "1 サンプル 8 ビットを超える画像は JPEG として保存できません";
        case ImageFailure::webp_header:
            return "WebP を読み込めません: ヘッダーが壊れています";
        case ImageFailure::webp_data:
            return "WebP を読み込めません: データが壊れています";
        case ImageFailure::webp_animation:
            return "アニメーション WebP は JPEG として保存できません";
        case ImageFailure::bad_dimensions:
            return "画像の大きさが不正です";
        case ImageFailure::too_many_pixels:
            return "画像が大きすぎます（" + std::to_string(figures[0]) + " x " + std::to_string(figures[1]) +
                   "、上限は " + std::to_string(figures[2] / 1'000'000) + " メガピクセル）";
        case ImageFailure::empty_file:
            return "画像ファイルが空です";
        case ImageFailure::not_an_image:
            return "画像として読み込めません（JPEG・PNG・WebP のいずれでもありません）";
        case ImageFailure::over_memory_budget:
            return memory_use(figures[0]) + "がメモリの上限（" + std::to_string(figures[1] >> 20) + " MiB）を超えます（" +
                   std::to_string(figures[2] >> 20) + " MiB 必要）";
        case ImageFailure::incomplete:
            return "画像の読み込みが途中で終わりました";
        case ImageFailure::target_too_large:
            return "縮小後のサイズが JPEG の上限（一辺 65500 ピクセル）を超えます: " + failure.detail;
        case ImageFailure::hand_over:
            return "画像の縮小結果の受け渡しに失敗しました";
        case ImageFailure::unknown:
            break;
        case ImageFailure::request_unreadable:
            return "画像縮小の補助プロセスへの依頼が読めません";
        case ImageFailure::module_unloadable:
            return "画像縮小モジュールを読み込めません: " + failure.detail;
    }
    return "画像の縮小に失敗しました";
}

}  // namespace

FileError image_error(ImageFailure kind, std::string detail, std::array<std::uint64_t, 3> figures) {
    Failure failure{Failure::Domain::image, static_cast<std::uint32_t>(kind), {}, 0, std::move(detail), figures};
    const std::string description = describe_image_failure(failure);
    return FileError(std::move(failure), description);
}

std::string describe_failure(const Failure& failure) {
    return failure.domain == Failure::Domain::file ? file_messages::describe(failure) : describe_image_failure(failure);
}

}  // namespace orvanta
