#include <QFile>
#include <QPlainTextEdit>
#include <memory>

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/progress_dialog.h"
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

// The run's view of the window: the progress dialog, which lives from the
// passed checks to the last name, and the cancel flag.
class WindowRunHooks : public RunHooks {
public:
    WindowRunHooks(QWidget* root, bool& is_cancelled) : root_(root), is_cancelled_(is_cancelled) {}

    void begin(int total_files) override {
        is_cancelled_ = false;
        progress_win_ = std::make_unique<ProgressDialog>(root_, total_files, [this] { is_cancelled_ = true; });
        progress_win_->show_scanning();
    }
    void progress_step(int idx, const std::string& name) override {
        progress_win_->progress_step(idx, QString::fromStdString(name));
    }
    bool cancel_requested() const override { return is_cancelled_; }
    void waiting() override { progress_win_->stay_drawn(); }
    void names_done() override { progress_win_.reset(); }

private:
    QWidget* root_;
    bool& is_cancelled_;
    std::unique_ptr<ProgressDialog> progress_win_;
};

}  // namespace

void FileCopyApp::execute_copy() {
    RunRequest request;
    // Paths go to the file system as its own bytes; names are compared as UTF-8.
    request.src_dir = QFile::encodeName(src_dir_var.value()).toStdString();
    request.dest_dir = QFile::encodeName(dest_dir_var.value()).toStdString();
    // The raw text keeps no-break spaces inside names as they were typed.
    request.names_text = file_text->document()->toRawText().toStdString();
    request.reduction.is_resize_enabled = enable_resize_var.value();
    const bool percent = resize_mode_var.value() == QStringLiteral("percent");
    request.reduction.resize_mode = percent ? ResizeMode::percent : ResizeMode::pixel;
    request.reduction.resize_value_str = (percent ? resize_percent_var : resize_pixel_var).value().toStdString();

    WindowRunHooks hooks(root, is_cancelled);
    const RunOutcome run = run_copy(request, imaging_, hooks);
    dialogs_.show_message(root, icon_for(run.notice.kind), QString::fromStdString(run.notice.title),
                          QString::fromStdString(run.notice.text));
}

}  // namespace orvanta
