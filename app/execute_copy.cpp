#include <QPlainTextEdit>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/path_text.h"
#include "app/window_run_hooks.h"
#include "run/copy_run.h"

namespace orvanta {

namespace {

Dialogs::Icon icon_for(RunNotice::Kind kind) {
    switch (kind) {
        case RunNotice::Kind::warning: return Dialogs::Icon::warning;
        case RunNotice::Kind::information: return Dialogs::Icon::information;
        case RunNotice::Kind::error: return Dialogs::Icon::error;
    }
    return Dialogs::Icon::error;
}

}  // namespace

RunRequest FileCopyApp::read_request() const {
    RunRequest request;
    // Paths go to the file system as its own bytes; names are compared as UTF-8.
    request.src_dir = path_text(src_dir_var.value());
    request.dest_dir = path_text(dest_dir_var.value());
    // The raw text keeps no-break spaces inside names as they were typed.
    request.names_text = file_text->document()->toRawText().toStdString();
    request.reduction.is_resize_enabled = enable_resize_var.value();
    const bool percent = resize_mode_var.value() == QStringLiteral("percent");
    request.reduction.resize_mode = percent ? ResizeMode::percent : ResizeMode::pixel;
    request.reduction.resize_value_str = (percent ? resize_percent_var : resize_pixel_var).value().toStdString();
    request.imaging_remedy = imaging_remedy_;
    return request;
}

void FileCopyApp::execute_copy() {
    WindowRunHooks hooks(root, is_cancelled);
    const RunOutcome run = run_copy(read_request(), imaging_, hooks);
    dialogs_.show_message(root, icon_for(run.notice.kind), QString::fromStdString(run.notice.title),
                          QString::fromStdString(run.notice.text));
}

}  // namespace orvanta
