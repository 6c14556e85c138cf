#include <QFile>
#include <QPlainTextEdit>
#include <memory>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/progress_dialog.h"
#include "run/copy_run.h"
#include "run/name_list.h"
#include "run/report_writer.h"
#include "run/request_checks.h"
#include "run/source_index.h"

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

// The run's view of the window: the progress dialog and the cancel flag.
class WindowRunHooks : public RunHooks {
public:
    WindowRunHooks(ProgressDialog& dialog, const bool& is_cancelled) : dialog_(dialog), is_cancelled_(is_cancelled) {}
    void progress_step(int idx, const std::string& name) override {
        dialog_.progress_step(idx, QString::fromStdString(name));
    }
    bool cancel_requested() const override { return is_cancelled_; }

private:
    ProgressDialog& dialog_;
    const bool& is_cancelled_;
};

}  // namespace

void FileCopyApp::execute_copy() {
    // Paths go to the file system as its own bytes; names are compared as UTF-8.
    const std::string src_dir = QFile::encodeName(src_dir_var.value()).toStdString();
    const std::string dest_dir = QFile::encodeName(dest_dir_var.value()).toStdString();
    // The raw text keeps no-break spaces inside names as they were typed.
    const std::vector<std::string> file_names =
        parse_file_names(file_text->document()->toRawText().toStdString());

    const auto show = [this](const RunNotice& notice) {
        dialogs_.show_message(root, icon_for(notice.kind), QString::fromStdString(notice.title),
                              QString::fromStdString(notice.text));
    };
    if (const std::optional<RunNotice> failed = check_request(src_dir, dest_dir, file_names)) {
        show(*failed);
        return;
    }
    const bool is_resize_enabled = enable_resize_var.value();
    if (const std::optional<RunNotice> failed = check_imaging(is_resize_enabled, imaging_ != nullptr)) {
        show(*failed);
        return;
    }

    is_cancelled = false;
    auto progress_win = std::make_unique<ProgressDialog>(root, static_cast<int>(file_names.size()),
                                                         [this] { is_cancelled = true; });
    progress_win->show_scanning();
    const SourceIndex available_files = scan_source_directory(src_dir);

    ReductionSettings reduction;
    reduction.is_resize_enabled = is_resize_enabled;
    reduction.resize_mode =
        resize_mode_var.value() == QStringLiteral("percent") ? ResizeMode::percent : ResizeMode::pixel;
    reduction.resize_value_str =
        (reduction.resize_mode == ResizeMode::percent ? resize_percent_var : resize_pixel_var).value().toStdString();

    WindowRunHooks hooks(*progress_win, is_cancelled);
    const RunOutcome run = handle_names(file_names, available_files, dest_dir, reduction, imaging_, hooks);
    progress_win.reset();

    const std::string report_line = write_report(dest_dir, run.tally, run.rows);
    show(final_notice(run.tally, is_cancelled, report_line));
}

}  // namespace orvanta
