#include "app/progress_dialog.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app_messages.h"
#include "app/keep_on_screen.h"
#include "app/paced_announcements.h"

namespace orvanta {

namespace {

// A run of many tiny files would spend most of its time drawing texts nobody
// can read: when steps come fast, paint about every 30 ms. Steps that take
// longer (large files, photos) are each drawn. Input is handled every step.
constexpr qint64 kPaintIntervalMs = 30;
constexpr qint64 kSlowStepMs = 5;
// A screen reader hears the line, the heading and the bar change at most
// twice a second each.
constexpr int kAnnounceIntervalMs = 500;

}  // namespace

ProgressDialog::ProgressDialog(QWidget* root, int total_files, std::function<void()> set_cancelled)
    : QDialog(root),
      total_files_(total_files),
      set_cancelled_(std::move(set_cancelled)),
      wake_([dispatcher = QCoreApplication::eventDispatcher()] { dispatcher->wakeUp(); }) {
    setWindowTitle(QString::fromUtf8(app_messages::kProgressTitle));
    // Application-modal: the main window takes no input, so no second run
    // can start inside a pump of this one.
    setWindowModality(Qt::ApplicationModal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto add = [column](QWidget* widget, int above, int below) {
        column->addSpacing(above);
        column->addWidget(widget, 0, Qt::AlignHCenter);
        column->addSpacing(below);
    };
    lbl_title = new QLabel(QString::fromUtf8(app_messages::kProgressHeading));
    QFont title_font = lbl_title->font();
    // 11 points over normal text; larger text (set for reading) keeps it above the rest.
    title_font.setPointSizeF(std::max(11.0, font().pointSizeF() + 2));
    title_font.setBold(true);
    lbl_title->setFont(title_font);
    add(lbl_title, 15, 5);
    lbl_status = new QLabel(QString::fromUtf8(app_messages::kPreparing).arg(total_files));
    // A fixed box: a new text each step then costs no new layout of the
    // dialog. It is 400 px wide, or wider when larger text needs it for the
    // fixed texts or a camera's name at the last step.
    int status_width = 400;
    for (const QString& text :
         {QString::fromUtf8(app_messages::kScanning), QString::fromUtf8(app_messages::kWritingReport),
          QString::fromUtf8(app_messages::kProcessing).arg(total_files).arg(total_files).arg(u"IMG_0000.JPG")}) {
        status_width = std::max(status_width, lbl_status->fontMetrics().horizontalAdvance(text));
    }
    lbl_status->setFixedSize(status_width, lbl_status->sizeHint().height());
    lbl_status->setAlignment(Qt::AlignCenter);
    add(lbl_status, 5, 5);
    progress_bar = new QProgressBar;
    progress_bar->setFixedWidth(340);
    progress_bar->setRange(0, total_files);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(false);
    // Heard as what it measures; a screen reader speaks its value against
    // its range, as a percentage.
    progress_bar->setAccessibleName(QString::fromUtf8(app_messages::kProgressHeading));
    add(progress_bar, 10, 10);
    btn_cancel = new QPushButton(QString::fromUtf8(app_messages::kCancelButton));
    connect(btn_cancel, &QPushButton::clicked, this, &ProgressDialog::cancel_process);
    add(btn_cancel, 5, 5);
    column->addStretch(1);
    // 420 x 180, grown where larger text would not fit.
    setFixedSize(QSize(420, 180).expandedTo(column->sizeHint()));

    auto* pacing = new PacedAnnouncements(kAnnounceIntervalMs, this);
    for (QWidget* changing : {static_cast<QWidget*>(lbl_title), static_cast<QWidget*>(lbl_status),
                              static_cast<QWidget*>(progress_bar)}) {
        pacing->watch(changing);
    }

    ensurePolished();
    const QRect main = root->geometry();
    // Centred over the main window; sizes are never negative, so / floors.
    move(main.x() + main.width() / 2 - width() / 2, main.y() + main.height() / 2 - height() / 2);
}

void ProgressDialog::show_scanning() {
    show();
    keep_on_screen(*this);
    lbl_status->setText(QString::fromUtf8(app_messages::kScanning));
    // Drawn now: the scan that follows does not pump.
    repaint();
    QCoreApplication::processEvents();
    since_paint_.start();
    since_step_.start();
}

void ProgressDialog::progress_step(int idx, const QString& name) {
    lbl_status->setText(QString::fromUtf8(app_messages::kProcessing).arg(idx).arg(total_files_).arg(name));
    progress_bar->setValue(idx);
    pump();
}

void ProgressDialog::idle(BellCount since, std::chrono::milliseconds at_most) {
    // The timer ends the wait in the event loop once the time is over, the
    // bell (heard by wake_) once what the run waits for may have come.
    QDeadlineTimer deadline(at_most.count());
    QTimer over;
    over.setSingleShot(true);
    over.start(at_most);
    while (bell_count() == since && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

void ProgressDialog::waiting_for_share(int seconds) {
    lbl_title->setText(QString::fromUtf8(app_messages::kWaitingForShare).arg(seconds));
    if (writing_report_ && !stop_waiting_) {
        lbl_status->setText(QString::fromUtf8(app_messages::kWritingReport));
        btn_cancel->setText(QString::fromUtf8(app_messages::kStopWaiting));
        btn_cancel->setEnabled(true);
    }
    QCoreApplication::processEvents();
}

void ProgressDialog::share_back() {
    lbl_title->setText(QString::fromUtf8(app_messages::kProgressHeading));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressDialog::writing_report() { writing_report_ = true; }

void ProgressDialog::cancel_process() {
    if (writing_report_) {
        stop_waiting_ = true;
    } else {
        set_cancelled_();
    }
    btn_cancel->setEnabled(false);
    btn_cancel->setText(QString::fromUtf8(app_messages::kCancelling));
}

void ProgressDialog::pump() {
    const bool paint_now = since_paint_.elapsed() >= kPaintIntervalMs || since_step_.elapsed() >= kSlowStepMs;
    if (paint_now) since_paint_.restart();
    since_step_.restart();
    // Texts and values are always current; between frames they are just
    // not drawn. Pending input is handled either way.
    setUpdatesEnabled(paint_now);
    QCoreApplication::processEvents();
    setUpdatesEnabled(true);
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    cancel_process();
}

void ProgressDialog::reject() { cancel_process(); }

}  // namespace orvanta
