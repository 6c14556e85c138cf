#include "files/file_messages.h"

#include <system_error>

namespace orvanta::file_messages {

namespace {

std::string operation_text(FileOperation operation, std::string_view particulars) {
    switch (operation) {
        case FileOperation::open_source:
            return "コピー元を開けません";
        case FileOperation::read_source:
            return "コピー元の読み込みに失敗しました";
        case FileOperation::source_not_regular:
            return "コピー元が通常のファイルではありません（名前付きパイプ・ソケット・デバイス・フォルダーなど）";
        case FileOperation::same_file:
            return "コピー元とコピー先が同じファイルです";
        case FileOperation::create_target:
            return "コピー先にファイルを作成できません";
        case FileOperation::write_target:
            return "コピー先への書き込みに失敗しました";
        case FileOperation::set_permissions:
            return "コピー先の権限を設定できません";
        case FileOperation::replace_target:
            return "コピー先のファイルを置き換えられません";
        case FileOperation::name_refused:
            return "コピー先のファイルシステムではこの名前を使えません（" + std::string(particulars) + "）";
        case FileOperation::too_large:
            return "コピー先のファイルシステムには大きすぎるファイルです（" + std::string(particulars) + "）";
        case FileOperation::other_spelling:
            return "大文字・小文字だけが異なる同名のファイルを、この実行で既にコピーしています";
    }
    return {};
}

}  // namespace

std::string describe(FileOperation operation, std::string_view path, int error_number,
                     std::string_view particulars) {
    return compose(operation_text(operation, particulars), path, error_number);
}

std::string compose(std::string_view what, std::string_view path, int error_number) {
    std::string text(what);
    text += ": ";
    text += path;
    if (error_number != 0) {
        text += ": ";
        text += std::generic_category().message(error_number);
    }
    return text;
}

std::string size_particulars(std::uint64_t size, std::uint64_t limit) {
    return std::to_string(size) + " バイト、上限 " + std::to_string(limit) + " バイト";
}

std::string refused_particulars(const RefusedPart& part) {
    switch (part.kind) {
        case RefusedPart::Kind::character:
            return "使えない文字「" + std::string(1, part.character) + "」を含みます";
        case RefusedPart::Kind::control:
            return "制御文字を含みます";
        case RefusedPart::Kind::trailing_dot:
            return "末尾がピリオドです";
        case RefusedPart::Kind::trailing_space:
            return "末尾が空白です";
    }
    return {};
}

}  // namespace orvanta::file_messages
