#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app_messages.h"

#include "app/dialogs.h"
#include "app/file_copy_app.h"
#include "app/path_text.h"
#include "app/session_end_guard.h"
#include "app/share_wait_box.h"
#include "app/window_run_hooks.h"
#include "run/copy_run.h"
#include "run/let_go.h"
#include "run/name_commit.h"
#include "run/run_waits.h"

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
    const RunOutcome run = [&] {
        // A log-off or an installer waits for the run, not for its box.
        const SessionEndGuard session_waits(root);
        return run_copy(read_request(), imaging_, hooks);
    }();
    const QString title = QString::fromStdString(run.notice.title);
    const QString text = QString::fromStdString(run.notice.text);
    if (!run.unwritten_report) {
        dialogs_.show_message(root, icon_for(run.notice.kind), title, text);
        return;
    }
    if (dialogs_.show_message_offering(root, icon_for(run.notice.kind), title, text,
                                       QString::fromUtf8(app_messages::kSaveReportElsewhere))) {
        save_report_elsewhere(*run.unwritten_report);
    }
}

// Written on a thread of its own, the window drawn meanwhile, holding the
// user's input back: the place chosen may be a share that is slow to
// answer. One silent for kSilentShare is said to be, counting, with a
// cancel, which lets the save go as one the share did not answer.
std::optional<std::string> FileCopyApp::save_off_the_window_thread(const std::string& target,
                                                                    const std::string& content) {
    struct Saving {
        std::mutex mutex;
        std::optional<std::optional<std::string>> failure;  // once done
    };
    const auto saving = std::make_shared<Saving>();
    let_go([saving, target, content] {
        std::optional<std::string> failure = save_report_copy(target, content);
        const std::lock_guard lock(saving->mutex);
        saving->failure = std::move(failure);
    });
    bool cancelled = false;
    ShareWaitBox waiting(root, [&cancelled] { cancelled = true; });
    QElapsedTimer since;
    since.start();
    for (;;) {
        {
            const std::lock_guard lock(saving->mutex);
            if (saving->failure) return *saving->failure;
        }
        if (cancelled) return unanswered_failure(target, true);
        waiting.silent_for(since.elapsed(), std::chrono::milliseconds(kSilentShare).count());
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Offered again after every place that would not take it, until it is
// saved or the user declines: one refusal never loses the report.
void FileCopyApp::save_report_elsewhere(const UnwrittenReport& report) {
    for (;;) {
        const QString path = dialogs_.choose_save_path(root, QString::fromUtf8(app_messages::kSaveReportTitle),
                                                       QString::fromStdString(report.file_name));
        if (path.isEmpty()) return;
        const std::optional<std::string> failure = save_off_the_window_thread(path_text(path), report.content);
        if (!failure) return;
        if (!dialogs_.show_message_offering(
                root, Dialogs::Icon::error, QString::fromUtf8(app_messages::kReportNotSavedTitle),
                QString::fromUtf8(app_messages::kReportNotSaved).arg(QString::fromStdString(*failure)),
                QString::fromUtf8(app_messages::kSaveReportElsewhere))) {
            return;
        }
    }
}

}  // namespace orvanta
