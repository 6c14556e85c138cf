/*
 * Drives whole copy runs through the main window and checks what the progress dialog shows, how it
 * cancels and what is reported afterwards. A click on the run button returns only when the run is
 * over, so a test acts in the middle of it through a watcher: an application-wide event filter
 * that finds the dialog as it is shown and calls back at each step. Input posted from that
 * callback waits in the event queue until the run next pumps events. Message boxes and save
 * dialogs go to a fake that records them and gives prepared answers.
 */
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "app/file_copy_app.h"
#include "app/progress_dialog.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/qt_printing.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::FakeDialogs;
using testing::TempDir;

// Watches for the run's progress dialog and calls on_step(dialog, idx) from
// inside each progress step, just before the step's pump.
class DialogWatcher : public QObject {
public:
    // May be empty, and may be replaced between runs: it is looked up afresh at each step.
    std::function<void(ProgressDialog&, int)> on_step;
    std::vector<QString> statuses;
    int dialogs_shown = 0;
    QRect geometry;
    bool modal = false;
    QWidget* parent = nullptr;

protected:
    // Installed on the application, so it sees the events of every object and picks out the dialog
    // by its type. Returning false lets each event go on to its receiver. The connection is made
    // at each Show, so a dialog hidden and shown again would have its steps recorded twice.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<ProgressDialog*>(watched);
        if (dialog && event->type() == QEvent::Show) {
            ++dialogs_shown;
            geometry = dialog->geometry();
            modal = dialog->windowModality() == Qt::ApplicationModal;
            parent = dialog->parentWidget();
            // The status label is read at the moment the bar's value changes, so a step has to set
            // the text before the bar; the other way round, each entry would hold the name before.
            // With the dialog as context, the connection ends when the dialog is destroyed.
            QObject::connect(dialog->progress_bar, &QProgressBar::valueChanged, dialog, [this, dialog](int idx) {
                statuses.push_back(dialog->lbl_status->text());
                if (on_step) on_step(*dialog, idx);
            });
        }
        return false;
    }
};

// A click as the window system would deliver it: queued, handled in the next pump.
void post_click(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // postEvent takes ownership of the event, so it must come from the heap and is not deleted
        // here. The release carries NoButton because it reports the buttons still held down. A
        // button emits clicked only once it has had both events.
        QCoreApplication::postEvent(widget, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
    }
}

// Runs after the events already queued, inside the same pump.
void after_queued_events(std::function<void()> check) {
    // Posted events of equal priority are delivered in the order they were posted, so the check
    // sees the effect of a click posted before it.
    QMetaObject::invokeMethod(qApp, std::move(check), Qt::QueuedConnection);
}

// Sets up a main window with temporary source and destination folders and the fake dialogs. Member
// order matters: app is built from root and dialogs, so both are declared before it and outlive
// it.
class ProgressDialogRun : public ::testing::Test {
protected:
    ProgressDialogRun() : app(&root, dialogs, nullptr) {
        qApp->installEventFilter(&watcher);
        root.show();
        app.src_dir_var = QString::fromStdString(src.path());
        app.dest_dir_var = QString::fromStdString(dest.path());
        // Counts the progress dialogs still under the main window at the moment a box appears;
        // after the run it would be too late to tell which went first.
        dialogs.on_message = [this] { dialogs_left_at_message = root.findChildren<ProgressDialog*>().size(); };
    }
    // The body runs before any member is destroyed, so the watcher gets no events from the window
    // being torn down.
    ~ProgressDialogRun() override { qApp->removeEventFilter(&watcher); }

    // Each file holds its own name as content, so a copy can be matched to its source: 2.jpg
    // contains "2.jpg". Names go into the text box one a line, and the newline after the last one
    // adds no further name.
    void set_names(int count) {
        QString names;
        for (int i = 1; i <= count; ++i) {
            const std::string name = std::to_string(i) + ".jpg";
            testing::write_file(src / name, name);
            names += QString::fromStdString(name) + QLatin1Char('\n');
        }
        app.file_text->setPlainText(names);
    }
    // Finds the button by the start of its caption, so that text must stay in step with the
    // window; what follows it may change.
    QPushButton* run_button() {
        for (QPushButton* button : root.findChildren<QPushButton*>()) {
            if (button->text().startsWith(QStringLiteral("全階層を検索してコピー"))) return button;
        }
        return nullptr;
    }
    // Takes the report's file name from the last line of the newest message box and reads it from
    // the destination. Needs at least one box, so call it after checking that there is one.
    std::string report() {
        const QString text = dialogs.messages.back().text;
        return testing::read_file(dest / text.section(QLatin1Char('\n'), -1).toStdString());
    }

    TempDir src, dest;
    QWidget root;
    FakeDialogs dialogs;
    FileCopyApp app;
    DialogWatcher watcher;
    // Starts at -1 so that a 0 can only come from a box that was shown and counted.
    qsizetype dialogs_left_at_message = -1;
};

TEST_F(ProgressDialogRun, ShowsEachNameThenClosesBeforeTheFinalBox) {
    set_names(3);
    // A QPointer turns null when its object is destroyed, which is how the check after the run
    // tells that the dialog was deleted and not merely hidden.
    QPointer<ProgressDialog> seen;
    watcher.on_step = [&](ProgressDialog& dialog, int idx) {
        seen = &dialog;
        if (idx != 3) return;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("処理中..."));
        EXPECT_EQ(dialog.size(), QSize(420, 180));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.lbl_title->text(), QStringLiteral("ファイルをコピー・処理中..."));
        EXPECT_TRUE(dialog.lbl_title->font().bold());
        EXPECT_EQ(dialog.lbl_title->font().pointSize(), 11);
        EXPECT_EQ(dialog.progress_bar->maximum(), 3);
        EXPECT_EQ(dialog.progress_bar->width(), 340);
        EXPECT_EQ(dialog.btn_cancel->text(), QStringLiteral("処理を中断する"));
    };
    run_button()->click();

    EXPECT_EQ(watcher.statuses, (std::vector<QString>{QStringLiteral("処理中 (1 / 3): 1.jpg"),
                                                       QStringLiteral("処理中 (2 / 3): 2.jpg"),
                                                       QStringLiteral("処理中 (3 / 3): 3.jpg")}));
    EXPECT_TRUE(watcher.modal);
    EXPECT_EQ(watcher.parent, &root);
    const QRect main = root.geometry();
    // 210 and 90 are half of the dialog's 420 by 180, so this expects it centred on the main
    // window.
    EXPECT_EQ(watcher.geometry.topLeft(), QPoint(main.x() + main.width() / 2 - 210, main.y() + main.height() / 2 - 90));
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(dialogs_left_at_message, 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("処理完了"));
}

// cancel_at is the step, counted from 1, during which the user cancels. As that name is still
// finished, it is also the number of files copied.
struct CancelCase {
    const char* label;
    int names;
    int cancel_at;
    bool by_close_box;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class CancelDuringAStep : public ProgressDialogRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelDuringAStep, StopsAfterTheCurrentName) {
    const CancelCase& c = GetParam();
    set_names(c.names);
    // Shows that the queued check really ran. Without it, a check that was never delivered would
    // pass unnoticed, along with the expectations inside it.
    bool checked_button = false;
    watcher.on_step = [&](ProgressDialog& dialog, int idx) {
        if (idx != c.cancel_at) return;
        if (c.by_close_box) {
            // Posted like the click, so that both ways of cancelling are handled in the same pump.
            // The dialog must not close on it: the check below still expects it visible, with its
            // button disabled.
            QCoreApplication::postEvent(&dialog, new QCloseEvent);
        } else {
            post_click(dialog.btn_cancel);
        }
        // The check refers to the dialog and to locals of the test. It runs in this step's pump,
        // while the run is still going and they all exist.
        after_queued_events([&] {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.btn_cancel->isEnabled());
            EXPECT_EQ(dialog.btn_cancel->text(), QStringLiteral("中断処理中..."));
            EXPECT_TRUE(app.is_cancelled);
            checked_button = true;
        });
    };
    run_button()->click();

    EXPECT_TRUE(checked_button);
    // One status for each step up to the cancelled one; a larger number would mean the run went on
    // to another name.
    EXPECT_EQ(watcher.statuses.size(), static_cast<std::size_t>(c.cancel_at));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::warning);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("処理中断"));
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        QStringLiteral("処理を途中で中断しました。\n完了件数: %1 / %2 件\n\n【ログ出力完了】").arg(c.cancel_at).arg(c.names)));
    // The name whose step held the click is still copied; the rest are cancelled rows.
    EXPECT_EQ(testing::read_file(dest / (std::to_string(c.cancel_at) + ".jpg")), std::to_string(c.cancel_at) + ".jpg");
    const std::string csv = report();
    EXPECT_NE(csv.find(",\u6307\u5b9a\u4ef6\u6570"), std::string::npos);
    // The end of the summary row: names asked for, copied, a zero, then cancelled. Five names
    // cancelled at 2 give ",5,2,0,3".
    const std::string summary = "," + std::to_string(c.names) + "," + std::to_string(c.cancel_at) + ",0," +
                                std::to_string(c.names - c.cancel_at) + "\r\n";
    EXPECT_NE(csv.find(summary), std::string::npos) << csv;
    // For five names cancelled at 2 this covers 3, 4 and 5; for a cancel at the last name it
    // covers none, yet the run above is still reported as cancelled.
    for (int i = c.cancel_at + 1; i <= c.names; ++i) {
        // The leading line break ties the name to the start of a row, and the closing one makes
        // sure nothing follows the message.
        EXPECT_NE(csv.find("\r\n" + std::to_string(i) + ".jpg,-,-,中断,ユーザーにより処理が中断されました。\r\n"),
                  std::string::npos);
        // read_file throws for a file that is not there, so this shows the name was not copied.
        EXPECT_THROW(testing::read_file(dest / (std::to_string(i) + ".jpg")), std::runtime_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelDuringAStep,
                         ::testing::Values(CancelCase{"button_at_2_of_5", 5, 2, false},
                                           CancelCase{"close_box_at_2_of_5", 5, 2, true},
                                           CancelCase{"button_at_first", 4, 1, false},
                                           CancelCase{"button_at_last", 3, 3, false},
                                           CancelCase{"close_box_at_last", 3, 3, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProgressDialogRun, MainWindowTakesNoInputWhileTheDialogIsOpen) {
    set_names(3);
    bool clicked = false;
    watcher.on_step = [&](ProgressDialog&, int idx) {
        // The flag is set before any input is sent: if a click did start a second run, its own
        // first step would come back here and click again without end.
        if (idx != 1 || clicked) return;
        clicked = true;
        // Through the window system, as a user's click would come.
        QWindow* window = root.windowHandle();
        // The click goes to the window and not to the button, so the position has to be in the
        // main window's coordinates.
        const QPoint at = run_button()->mapTo(&root, run_button()->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        // Space presses the button that has the focus, so this tries the keyboard way of starting
        // a run as well.
        run_button()->setFocus();
        QTest::keyClick(window, Qt::Key_Space);
    };
    run_button()->click();
    // A second run would show in each of these numbers: another dialog, another final box and more
    // than three statuses.
    EXPECT_EQ(watcher.dialogs_shown, 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(watcher.statuses.size(), 3u);
}

TEST_F(ProgressDialogRun, ARunAfterACancelledRunGoesToItsEnd) {
    set_names(3);
    watcher.on_step = [&](ProgressDialog& dialog, int idx) {
        if (idx == 1) post_click(dialog.btn_cancel);
    };
    run_button()->click();
    // Leaves the second run alone. It must start with the earlier cancel forgotten, and 1.jpg,
    // already copied by the first run, still counts towards its 3 / 3.
    watcher.on_step = nullptr;
    run_button()->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("処理中断"));
    EXPECT_EQ(dialogs.messages[1].title, QStringLiteral("処理完了"));
    EXPECT_TRUE(dialogs.messages[1].text.startsWith(QStringLiteral("コピー完了: 3 / 3 件")));
}

TEST_F(ProgressDialogRun, ClosingTheMainWindowDuringARunDoesNotStopOrBreakIt) {
    set_names(3);
    watcher.on_step = [&](ProgressDialog&, int idx) {
        // root lives in the fixture, so closing it hides the window without destroying it, and the
        // dialog's parent stays valid for the rest of the run.
        if (idx == 2) root.close();
    };
    run_button()->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("コピー完了: 3 / 3 件")));
}

// While the names are handled, the button of a wait for a share cancels the
// run; while the report waits, it stops that wait alone: every name has
// its row, and the run is not called cancelled for it.
TEST(ProgressDialogWaits, TheButtonCancelsTheRunOrStopsTheReportsWait) {
    for (const bool writing_report : {false, true}) {
        SCOPED_TRACE(writing_report);
        QWidget root;
        root.show();
        bool cancelled = false;
        // Declared after root, so it is destroyed first and takes itself off its parent's list;
        // root would otherwise try to delete an object on the stack.
        ProgressDialog dialog(&root, 5, [&] { cancelled = true; });
        dialog.show_scanning();
        dialog.progress_step(5, QStringLiteral("5.jpg"));
        if (writing_report) dialog.writing_report();
        dialog.waiting_for_share(3);
        EXPECT_EQ(dialog.lbl_title->text(), QStringLiteral("共有フォルダーの応答を待っています（3 秒）..."));
        // Waiting changes only the title; the status line keeps what the current phase last wrote
        // there.
        EXPECT_EQ(dialog.lbl_status->text(),
                  writing_report ? QStringLiteral("CSVログを出力しています...") : QStringLiteral("処理中 (5 / 5): 5.jpg"));
        EXPECT_EQ(dialog.btn_cancel->text(),
                  writing_report ? QStringLiteral("待たずに終了する") : QStringLiteral("処理を中断する"));
        // A disabled button would ignore the click, and the checks below would then fail for a
        // misleading reason.
        ASSERT_TRUE(dialog.btn_cancel->isEnabled());
        post_click(dialog.btn_cancel);
        // The click is still in the queue. No event loop runs in this test, so this call has to
        // deliver it before the checks that follow.
        dialog.waiting_for_share(4);
        EXPECT_EQ(cancelled, !writing_report);
        EXPECT_EQ(dialog.stop_waiting_asked(), writing_report);
        EXPECT_FALSE(dialog.btn_cancel->isEnabled());
        EXPECT_EQ(dialog.btn_cancel->text(), QStringLiteral("中断処理中..."));
    }
}

// A report the destination would not take (its folder is gone) is offered,
// by a second button beside OK, to be saved elsewhere: nothing is written
// unless the user chooses; what is saved is the whole report; a place that
// cannot take it says so and offers another, until one takes it or the
// user declines.
TEST_F(ProgressDialogRun, AReportTheDestinationWouldNotTakeIsOfferedToBeSavedElsewhere) {
    set_names(2);
    TempDir elsewhere;
    // Its parent folders do not exist, so a report cannot be created there.
    const QString refused = QString::fromStdString(elsewhere / "no/such/folder.csv");
    const struct {
        bool take;
        QStringList answers;  // the places chosen, one a save dialog
        std::size_t refusals;
        bool saved;
    } cases[] = {
        {false, {QString::fromStdString(elsewhere / "declined.csv")}, 0, false},
        {true, {QString()}, 0, false},  // the save dialog cancelled
        {true, {QString::fromStdString(elsewhere / "saved.csv")}, 0, true},
        {true, {refused}, 1, false},  // then the next save dialog cancelled
        {true, {refused, refused, QString::fromStdString(elsewhere / "saved_later.csv")}, 2, true},
    };
    // This folder is never created, so every run below fails to write its report at the
    // destination.
    app.dest_dir_var = QString::fromStdString(dest / "gone");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.join(' ').toStdString());
        // The fake keeps its records from one run to the next; without clearing them, the counts
        // below would include earlier cases.
        dialogs.messages.clear();
        dialogs.save_titles.clear();
        dialogs.take_offer = c.take;
        dialogs.save_answers = c.answers;
        run_button()->click();
        ASSERT_GE(dialogs.messages.size(), 1u);
        const auto& box = dialogs.messages[0];
        EXPECT_EQ(box.title, QStringLiteral("処理完了"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("【警告】CSVログの出力に失敗しました")));
        EXPECT_EQ(box.offer, QStringLiteral("CSVログを別の場所に保存..."));
        // A save dialog for each place tried, and one more after the last
        // refusal where none took it.
        const std::size_t dialogs_shown = !c.take ? 0 : c.refusals + 1;
        // Declining the offer opens none. One refused place followed by a cancel gives 2; two
        // refused places and then one that takes the report give 3.
        EXPECT_EQ(static_cast<std::size_t>(dialogs.save_titles.size()), dialogs_shown);
        if (c.take) {
            EXPECT_TRUE(dialogs.save_suggestions.back().startsWith(QStringLiteral("copy_report_")));
        }
        if (c.saved) {
            const std::string saved = testing::read_file(c.answers.back().toStdString());
            // The saved file must begin with the UTF-8 byte order mark and the summary heading;
            // the row for the last name, checked next, shows that the report was not cut short.
            EXPECT_TRUE(saved.starts_with("\xEF\xBB\xBF【処理サマリー】\r\n"));
            EXPECT_NE(saved.find("2.jpg,発見,"), std::string::npos);
        }
        // The final box of the run, and one error box for each refused place. Each error box
        // repeats the offer, which is what leads to the next save dialog.
        ASSERT_EQ(dialogs.messages.size(), 1 + c.refusals);
        for (std::size_t i = 1; i < dialogs.messages.size(); ++i) {
            EXPECT_EQ(dialogs.messages[i].title, QStringLiteral("保存エラー"));
            EXPECT_TRUE(dialogs.messages[i].text.startsWith(QStringLiteral("CSVログを保存できませんでした: ")));
            EXPECT_EQ(dialogs.messages[i].offer, QStringLiteral("CSVログを別の場所に保存..."));
        }
    }
    // Checked once after all the cases: the declined, cancelled and refused ones must have left
    // nothing behind, not even an empty file.
    EXPECT_EQ(testing::sorted_entries(elsewhere.path()), (std::vector<std::string>{"saved.csv", "saved_later.csv"}));
}

#ifdef _WIN32
// Asks, as Windows does at a log-off, a shutdown or an installer's Restart
// Manager, whether the program may end: whether some filter answered, and
// what.
std::pair<bool, qintptr> ask_to_end_session() {
    // The message is only handed to the installed native event filters, never sent to a window, so
    // the real session is not affected.
    MSG message{};
    message.message = WM_QUERYENDSESSION;
    // Starts as TRUE, so a FALSE afterwards can only have been set by a filter.
    qintptr result = TRUE;
    const bool answered =
        QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &message, &result);
    return {answered, result};
}

// During a run the session's end is refused; idle, the program lets it
// through, as Qt answers by itself.
TEST_F(ProgressDialogRun, TheSessionWaitsForARunNotForAnIdleWindow) {
    set_names(3);
    // Starts with the values the test does not expect, so it fails if the second step is never
    // reached.
    std::pair<bool, qintptr> during{false, TRUE};
    watcher.on_step = [&](ProgressDialog&, int idx) {
        if (idx == 2) during = ask_to_end_session();
    };
    run_button()->click();
    EXPECT_TRUE(during.first);
    EXPECT_EQ(during.second, FALSE);
    // Asked again once the run is over: no filter may answer now, or the idle program would hold
    // up a log-off.
    EXPECT_FALSE(ask_to_end_session().first);
}
#endif

}  // namespace
}  // namespace orvanta
