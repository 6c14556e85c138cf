#include "imaging/jpeg_errors.h"

#include <jerror.h>

namespace orvanta {

namespace {

[[noreturn]] void jump_with_message(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void on_message(j_common_ptr info, int level) {
    if (level >= 0) return;
    // Where the data ended early, the decoder also warns of the data it
    // then lacks; a file that lacks only its end marker gets this alone.
    const auto* manager = reinterpret_cast<const JpegErrorManager*>(info->err);
    const int code = info->err->msg_code;
    if (manager->allow_missing_end && code == JWRN_JPEG_EOF) return;
    if (manager->reading_header && (code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC)) {
        return;
    }
    jump_with_message(info);
}

}  // namespace

jpeg_error_mgr* JpegErrorManager::install() {
    jpeg_std_error(&library);
    library.error_exit = jump_with_message;
    library.emit_message = on_message;
    return &library;
}

}  // namespace orvanta
