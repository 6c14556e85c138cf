// The toolkit's file dialog, and Windows' own, look at what is typed or
// browsed on the thread that draws them (their look-ups, completers and
// checks on accepting): a place on a share that holds requests would
// freeze the window with them, no input and no close. So a chooser is
// shown by a process of its own, this program started again, over the
// window: the window stays drawn, takes no input meanwhile as under any
// modal dialog, and where the chooser stops answering, says the share is
// not answering and offers to cancel it. The cancel ends the chooser, and
// its window goes at once; on Linux its process may stay until the share
// answers (Linux keeps a process whose request a FUSE server has taken).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <utility>

#include "app/chooser_dialogs.h"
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

using chooser_dialogs::Kind;

Kind kind_named(const QString& name) { return name == kFolderKind ? Kind::folder : Kind::save; }

// Tells on_activated whenever watched is made the active window.
class Activations : public QObject {
public:
    Activations(QWidget* watched, std::function<void()> on_activated)
        : watched_(watched), on_activated_(std::move(on_activated)) {
        watched_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == watched_ && event->type() == QEvent::WindowActivate) on_activated_();
        return false;
    }

private:
    QWidget* watched_;
    std::function<void()> on_activated_;
};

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
        chooser_dialogs::take_off_screen(shown);
        loop.quit();
    };
    ShareWaitBox waiting(window, cancel);
    // Not over the box that says it waits, once it is silent.
    const Activations clicked_back(window, [&] {
        if (chooser->state() == QProcess::Running && heard && since_heard.elapsed() < kSilentChooserMs) {
            chooser_dialogs::bring_forward(chooser->processId());
        }
    });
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
        return chooser_dialogs::ask_here(parent, kind_named(kind), title, suggested);
    }
    // A chooser that answered and does not end, a look-up of its still held
    // by a share, keeps no window of its own and no clipboard. (A
    // cancelled one has lost its connection already; once the server has
    // let go of a connection, its windows' numbers may be another's.)
    if (!cancelled) {
        QTimer::singleShot(1000, chooser, [chooser, shown] {
            if (chooser->state() != QProcess::NotRunning) chooser_dialogs::take_off_screen(shown);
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
    // Each beat says the dialog's thread answers; a share holding it
    // stops them.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [] { chooser_dialogs::say_to_program("."); });
    beat.start(kBeatMs);
    // Its window, where the program may have to take it off the screen, on
    // a line "#ID" of its own.
    const auto tell_window = [](WId shown) {
        chooser_dialogs::say_to_program("\n#" + QByteArray::number(static_cast<qulonglong>(shown)) + "\n");
    };
    const QString chosen = chooser_dialogs::ask_for_program(kind_named(arguments[2]), arguments[3], arguments[4],
                                                            static_cast<WId>(arguments[5].toULongLong()), tell_window);
    chooser_dialogs::say_to_program(chosen.isEmpty() ? QByteArray("\n!\n") : "\n=" + chosen.toUtf8() + "\n");
    // Nothing of its own to save: its end waits for no look-up a share may
    // still hold.
    std::_Exit(0);
}

}  // namespace orvanta
