// On Linux the toolkit's file dialog looks at what is typed or browsed on
// the thread that draws it (its model's look-ups, its completer, its
// checks on accepting): a place on a share that holds requests would
// freeze the window with it, no input and no close. So the chooser is
// shown by a process of its own, this program started again, over the
// window: the window stays drawn, takes no input meanwhile as under any
// modal dialog, and where the chooser stops answering, says the share is
// not answering and offers to cancel it. A chooser cancelled so may stay
// until the share answers (Linux keeps a process whose request a FUSE
// server has taken); its window goes at once.
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <unistd.h>

#include <cstdio>
#include <xcb/xcb.h>

#include "app/folder_chooser.h"
#include "app/share_wait_box.h"

namespace orvanta {

namespace {

const QString kChooserArgument = QStringLiteral("--chooser");
const QString kFolderKind = QStringLiteral("folder");
const QString kSaveKind = QStringLiteral("save");

// The chooser's process says it answers this often; silent for
// kSilentChooser, it waits for a share. Starting, it is given longer: a
// busy machine may take seconds to start a program.
constexpr int kBeatMs = 250;
constexpr qint64 kSilentChooserMs = 2000;
constexpr qint64 kStartingChooserMs = 10000;

// Takes a chooser's window off the screen at once, whatever its process is
// held in: the X server closes the connection that made it.
void close_window_of(WId window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window == 0) return;
    xcb_kill_client(x11->connection(), static_cast<xcb_window_t>(window));
    xcb_flush(x11->connection());
}

// The toolkit's own dialog, in this process: where the program cannot
// start itself again.
QString choose_here(QWidget* parent, const QString& kind, const QString& title, const QString& suggested) {
    if (kind == kFolderKind) return QFileDialog::getExistingDirectory(parent, title);
    return QFileDialog::getSaveFileName(parent, title, suggested, QStringLiteral("CSV (*.csv)"));
}

QString choose_in_own_process(QWidget* parent, const QString& kind, const QString& title, const QString& suggested) {
    QWidget* window = parent->window();
    // Let go of, not destroyed, once it is done with: a chooser a share
    // holds may end only once the share answers, and its end is not
    // waited for.
    auto* chooser = new QProcess;
    QObject::connect(chooser, &QProcess::finished, chooser, &QObject::deleteLater);
    chooser->setProgram(QCoreApplication::applicationFilePath());
    chooser->setArguments({kChooserArgument, kind, title, suggested, QString::number(window->winId())});
    chooser->setProcessChannelMode(QProcess::ForwardedErrorChannel);

    QEventLoop loop;
    QByteArray said;
    WId shown = 0;  // the chooser's window, once it says
    QElapsedTimer since_heard;
    bool heard = false;
    bool cancelled = false;
    const auto cancel = [&] {
        cancelled = true;
        chooser->kill();
        close_window_of(shown);
        loop.quit();
    };
    ShareWaitBox waiting(window, cancel);
    QObject::connect(chooser, &QProcess::readyReadStandardOutput, &loop, [&] {
        said += chooser->readAllStandardOutput();
        // Its window, on a line "#ID" of its own.
        if (const qsizetype at = said.indexOf("\n#"); shown == 0 && at >= 0 && said.indexOf('\n', at + 2) > 0) {
            shown = said.mid(at + 2, said.indexOf('\n', at + 2) - at - 2).toULongLong();
        }
        heard = true;
        since_heard.restart();
        waiting.heard();
        // Its answer ends the wait, not its end: a chooser whose look-ups
        // a share still holds ends only once the share answers.
        if (said.contains("\n!\n") || (said.contains("\n=") && said.endsWith('\n'))) loop.quit();
    });
    QObject::connect(chooser, &QProcess::finished, &loop, &QEventLoop::quit);
    bool failed_to_start = false;
    QObject::connect(chooser, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        failed_to_start = true;
        loop.quit();
    });
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        waiting.silent_for(since_heard.elapsed(), heard ? kSilentChooserMs : kStartingChooserMs);
    });
    since_heard.start();
    chooser->start();
    check.start(200);
    loop.exec();
    if (failed_to_start) {
        chooser->deleteLater();
        return choose_here(parent, kind, title, suggested);
    }
    // A chooser that answered and does not end, a look-up of its still held
    // by a share, keeps no window of its own and no clipboard. (A
    // cancelled one has lost its connection already; once the server has
    // let go of a connection, its windows' numbers may be another's.)
    if (!cancelled) {
        QTimer::singleShot(1000, chooser, [chooser, shown] {
            if (chooser->state() != QProcess::NotRunning) close_window_of(shown);
        });
    }
    window->activateWindow();
    // What it chose follows "=" on a line of its own.
    const qsizetype chosen = said.lastIndexOf("\n=");
    if (cancelled || chosen < 0) return {};
    const qsizetype end = said.indexOf('\n', chosen + 2);
    return QString::fromUtf8(said.mid(chosen + 2, end < 0 ? -1 : end - chosen - 2));
}

}  // namespace

QString choose_system_folder(QWidget* parent, const QString& title) {
    return QDir::toNativeSeparators(choose_in_own_process(parent, kFolderKind, title, {}));
}

QString choose_save_file(QWidget* parent, const QString& title, const QString& suggested) {
    return choose_in_own_process(parent, kSaveKind, title, suggested);
}

std::optional<int> run_as_chooser(const QStringList& arguments) {
    if (arguments.size() != 6 || arguments[1] != kChooserArgument) return std::nullopt;
    const QString& kind = arguments[2];
    QFileDialog dialog(nullptr, arguments[3]);
    if (kind == kFolderKind) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
        dialog.selectFile(arguments[4]);
    }
    // Over the program's window, as its own dialog would be.
    const WId shown = dialog.winId();
    bool number = false;
    const WId over = arguments[5].toULongLong(&number);
    if (number && dialog.windowHandle() != nullptr) {
        if (QWindow* window = QWindow::fromWinId(over)) dialog.windowHandle()->setTransientParent(window);
    }
    QFile out;
    // The descriptor itself: the C library would hold the beats in its
    // buffer of a pipe.
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) return 1;
    // Each beat says the dialog's thread answers; a share holding it
    // stops them.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, &out, [&out] { out.write("."); });
    beat.start(kBeatMs);
    out.write("\n#" + QByteArray::number(static_cast<qulonglong>(shown)) + "\n");
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Off the screen before it answers, its completer's list too.
    for (QWidget* shown_too : QApplication::topLevelWidgets()) shown_too->hide();
    QCoreApplication::processEvents();
    out.write(chosen ? "\n=" + dialog.selectedFiles().constFirst().toUtf8() + "\n" : QByteArray("\n!\n"));
    // Nothing of its own to save: its end waits for no look-up a share may
    // still hold.
    ::_exit(0);
}

}  // namespace orvanta
