#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>
#include <unistd.h>

#include <cerrno>
#include <xcb/xcb.h>

#include "app/chooser_dialogs.h"

namespace orvanta::chooser_dialogs {

namespace {

const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

}  // namespace

QString ask_here(QWidget* parent, Kind kind, const QString& title, const QString& suggested) {
    if (kind == Kind::folder) return QFileDialog::getExistingDirectory(parent, title);
    return QFileDialog::getSaveFileName(parent, title, suggested, kCsvFilter);
}

QString ask_for_program(Kind kind, const QString& title, const QString& suggested, WId over,
                        const std::function<void(WId)>& shown) {
    QFileDialog dialog(nullptr, title);
    if (kind == Kind::folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(kCsvFilter);
        dialog.selectFile(suggested);
    }
    // Over the program's window, as its own dialog would be: the window
    // manager keeps it there.
    const WId window = dialog.winId();
    QWindow* program = over != 0 ? QWindow::fromWinId(over) : nullptr;
    if (program != nullptr && dialog.windowHandle() != nullptr) dialog.windowHandle()->setTransientParent(program);
    shown(window);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Off the screen before it answers, its completer's list too.
    for (QWidget* shown_too : QApplication::topLevelWidgets()) shown_too->hide();
    QCoreApplication::processEvents();
    return chosen ? dialog.selectedFiles().constFirst() : QString();
}

void say_to_program(const QByteArray& bytes) {
    // The descriptor itself: the C library would hold the beats in its
    // buffer of a pipe.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote =
            ::write(STDOUT_FILENO, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // the program has gone
        done += wrote;
    }
}

// The X server closes the connection that made it.
void take_off_screen(WId shown) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || shown == 0) return;
    xcb_kill_client(x11->connection(), static_cast<xcb_window_t>(shown));
    xcb_flush(x11->connection());
}

// The window manager keeps a transient window over its parent already.
void bring_forward(qint64) {}

}  // namespace orvanta::chooser_dialogs
