#include "files/file_messages.h"

#include "files/file_error.h"
#include "files/refused_names.h"
#include "files/system_errors.h"

namespace orvanta::file_messages {

namespace {

std::string refused_particulars(const Failure& failure) {
    switch (static_cast<RefusedPart::Kind>(failure.figures[0])) {
        case RefusedPart::Kind::character:
            return "使えない文字「" + std::string(1, static_cast<char>(failure.figures[1])) + "」を含みます";
        case RefusedPart::Kind::control:
            return "制御文字を含みます";
        case RefusedPart::Kind::trailing_dot:
            return "末尾がピリオドです";
        case RefusedPart::Kind::trailing_space:
            return "末尾が空白です";
        case RefusedPart::Kind::device_name:
            return "Windows が機器のために予約している名前（CON・NUL・COM1 など）です";
    }
    return {};
}

// Whether the failure was in writing into the destination.
bool writes_destination(const Failure& failure) {
    switch (static_cast<FileOperation>(failure.code)) {
        case FileOperation::create_target:
        case FileOperation::write_target:
        case FileOperation::set_permissions:
        case FileOperation::replace_target:
            return true;
        default:
            return false;
    }
}

std::string operation_text(const Failure& failure) {
    switch (static_cast<FileOperation>(failure.code)) {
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
            return "コピー先のファイルシステムではこの名前を使えません（" + refused_particulars(failure) + "）";
        case FileOperation::too_large:
            return "コピー先のファイルシステムには大きすぎるファイルです（" + std::to_string(failure.figures[0]) +
                   " バイト、上限 " + std::to_string(failure.figures[1]) + " バイト）";
        case FileOperation::other_spelling:
            return "大文字・小文字だけが異なる同名のファイルを、この実行で既にコピーしています";
        case FileOperation::source_locked:
            return "コピー元は他のプログラムが使用中（ロック中）のため読み込めません";
        case FileOperation::target_in_use:
            return "コピー先のファイルは他のプログラムが使用中（ロック中）のため置き換えられません";
        case FileOperation::unanswered:
            return failure.figures[0] != 0
                       ? "共有フォルダーが応答しないまま中断しました（コピー先に置かれたかどうかは分かりません）"
                       : "共有フォルダーが応答しないまま中断しました（コピー先には置かれていません）";
    }
    return "ファイルの処理に失敗しました";
}

}  // namespace

std::string describe(const Failure& failure) {
    // What the file was doing matters less than who stopped it.
    if (failure.error_number != 0 && error_kind(failure.error_number) == ErrorKind::antivirus) {
        return compose("ウイルス対策ソフトがこのファイルを止めました", failure.path, failure.error_number);
    }
    if (failure.error_number != 0 && error_kind(failure.error_number) == ErrorKind::cloud) {
        return compose("OneDrive などのクラウドにあるファイルを読み書きできませんでした（同期が止まっているか、ネットワークにつながっていません）",
                       failure.path, failure.error_number);
    }
    if (failure.domain == Failure::Domain::file && writes_destination(failure) &&
        folder_protection_may_block(failure.error_number)) {
        return compose(operation_text(failure) +
                           "（Windows セキュリティの「コントロールされたフォルダー アクセス」が止めた可能性があります。"
                           "Orvanta を許可されたアプリに加えると書き込めます）",
                       failure.path, failure.error_number);
    }
    return compose(operation_text(failure), failure.path, failure.error_number);
}

std::string compose(std::string_view what, std::string_view path, int error_number) {
    std::string text(what);
    text += ": ";
    text += path;
    if (error_number != 0) {
        text += ": ";
        text += describe_system_error(error_number);
    }
    return text;
}

}  // namespace orvanta::file_messages
